// What a front end can ask for besides an update.
#pragma once

#include "platform/uefi.h"

// Lists the options that the firmware allows, a page at a time.
void DisplayUsage();

// Runs the first of -pq, -pr, -g and edt that was given. For the first three, true means only that the
// command ran: a front end that got false might go on to flash the file that -g names.
bool FuncCommand_query(const CHAR16* file_name);
