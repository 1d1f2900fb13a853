// The driver's start-up, and the release of all that it holds.
#pragma once

#include "platform/uefi.h"

// Makes contact with the firmware and sets every default. EFI_UNSUPPORTED for every failure.
EFI_STATUS DriverInit();

void ReleaseDriverMemory();
