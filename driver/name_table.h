// The driver's functions that a front end reaches by name.
#pragma once

#include "platform/uefi.h"

// The function of that name, without regard to case; otherwise the first whose name the request starts
// with; otherwise null, with a warning on the console.
void* GetFunctionByName(const CHAR16* name);
