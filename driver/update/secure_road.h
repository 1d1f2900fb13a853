// The secure road, which the launcher takes: the firmware judges the image, and the tool writes it.
#pragma once

#include "platform/uefi.h"

// EFI_UNSUPPORTED for every failure. There may be no EC image.
EFI_STATUS RunSecureUpdate(const UINT8* bios, UINT32 bios_size, const UINT8* ec, UINT32 ec_size);
