// Loads the carried flash driver from memory, and unloads it.
#pragma once

#include "include/driver_protocol.h"

// Prints the line of a step that fails.
EFI_STATUS LoadDriverFromBuffer();

// Finds the protocol of the driver that this launcher started, and no other.
EFI_STATUS LocateOwnDriver(DRIVER_PROTOCOL*& protocol);

// Succeeds when nothing is loaded.
EFI_STATUS UnloadDriver();
