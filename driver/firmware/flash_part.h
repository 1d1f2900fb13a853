// Function 13h: the flash part's size and erase blocks. The flash ends at 4 GiB.
#pragma once

#include <span>

#include "platform/uefi.h"

// Flash addresses, wide enough that no end wraps around. A range of size 0 holds nothing.
struct FlashRange {
  UINT64 Start;
  UINT64 Size;

  UINT64 End() const { return Start + Size; }
  bool Holds(UINT64 address) const { return address >= Start && address < End(); }
  bool Holds(const FlashRange& other) const { return other.Start >= Start && other.End() <= End(); }
};

struct ROM_TABLE_ENTRY {
  UINT32 Address;
  UINT32 Size;
  bool Reserved;  // The update leaves this block alone.

  FlashRange Range() const { return {Address, Size}; }
};

extern UINT32 g_dwRomSize;
extern UINT32 g_dwRomBase;

// The blocks, from g_dwRomBase upward without gaps. Only their marks change after start-up.
std::span<ROM_TABLE_ENTRY> RomBlocks();

inline FlashRange WholeFlash() { return {g_dwRomBase, g_dwRomSize}; }

// Nothing makes a firmware's blocks add up to its size, so whoever relies on it must ask.
UINT64 SumOfBlockSizes();

bool FuncUlvis_13h();
