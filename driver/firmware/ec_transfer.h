// Functions 21h and 20h: the size of the embedded controller's ROM, and sending it an image.
#pragma once

#include <optional>

#include "platform/uefi.h"

constexpr UINT32 kEcPieceSize = 0x10000;

// Whether 21h can be asked about an image of this size at all; asks nothing and says nothing.
bool IsEcImageSize(UINTN ec_size);

// The ROM's size, when it takes an image of this size.
std::optional<UINT32> FuncUlvis_21h(UINTN ec_size);

// Sends `size` bytes from the start of piece `index` of m_pbyEcImage; zeros where the buffer has ended.
bool FuncUlvis_20h(UINT8 index, UINT32 size, bool last);
