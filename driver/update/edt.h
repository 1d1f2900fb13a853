// The edt commands, which write a maker's extra data. An argument is "edt", a type from 4 to C, and a
// value: f:FILE, s:TEXT, w:HEX or dw:HEX.
#pragma once

#include "platform/uefi.h"

// Queues a command. It lowers the case of the argument's first six characters.
bool SetCommand_Edt(CHAR16* argument);

// Whether any is queued.
bool GetEnableStatus_Edt();

// Writes the queued commands in order, up to the first that fails.
bool ProcUpdCommand_Edt();

void ClearCommands_Edt();
