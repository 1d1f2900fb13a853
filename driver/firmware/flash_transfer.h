// Functions 14h, 15h and 1Bh: reading and writing the flash, and showing the firmware the new image.
#pragma once

#include "driver/firmware/low_memory.h"

// A read has reported that the ME region is locked, so what was read of it is not its content.
extern bool g_bMeLocked;

std::optional<LowBuffer> Ulvis_14h(UINT32 address, UINT32 size);

enum class WriteResult { kFailed, kWritten, kWrittenNoVerify };

WriteResult Ulvis_15h(ByteView data, UINT32 address);

// Sends the EC image, if it goes with the firmware, and then the new image, page by page. It writes
// nothing: this is the firmware's chance to refuse the image.
bool FuncUlvis_1Bh(UINT32 rom_bytes);
