// The external ME update: a shell script, run by the front end, calls an outside utility.
#pragma once

#include "include/driver_protocol.h"

void SetShellExecuteCallback(SHELL_EXECUTE_CALLBACK callback);

// The refusals of the ME update that need no write and no run of the utility: the front end, the command
// line, the package's resources and the files in their way. True when [UpdateOEMME] names no file.
bool CheckMeRequest();

// True when [UpdateOEMME] names no file, or when the utility ran and left no error log. Only for a request
// that CheckMeRequest has passed.
bool ProcUpdOemME_extern();
