// The two buffers from which the flash and the EC are written. Both are empty spans when freed.
#pragma once

#include "platform/bytes.h"

constexpr UINT32 kBiosBufferSize = 0x1000000;
constexpr UINT32 kEcBufferSize = 0x200000;

// The new image, each byte at its offset in the flash.
extern ByteSpan m_pbyNewBiosImage;

// The EC image, g_dwEcSize bytes long and followed by zeros.
extern ByteSpan m_pbyEcImage;
extern UINT32 g_dwEcSize;

// Each keeps a buffer that is there already.
bool AllocateBiosBuffer();
bool AllocateEcBuffer();

void FreeResource();

// False, with nothing changed, when the image does not fit.
bool StoreEcImage(ByteView image);
