// The shell road, for a front end that passes a file: a firmware image, plain or wrapped, or an EC image.
#pragma once

#include "platform/uefi.h"

// EFI_UNSUPPORTED for every failure. It frees the image buffers: another update needs DriverInit again.
EFI_STATUS ProtoRunShellUpdate(const UINT8* image, UINT32 size);
