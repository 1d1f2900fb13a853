// Saving the flash's content to a file.
#pragma once

#include "platform/uefi.h"

// Replaces the file, and only once the whole flash has been read. The console tells how it went.
bool ReadCurrentRom(const CHAR16* file_name);
