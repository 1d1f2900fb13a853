// The external ME update: a shell script, run by the front end, calls an outside utility.
#pragma once

#include "include/driver_protocol.h"

void SetShellExecuteCallback(SHELL_EXECUTE_CALLBACK callback);

// True when [UpdateOEMME] names no file, or when the utility ran and left no error log.
bool ProcUpdOemME_extern();
