// Which blocks an update writes: the reserve marks in the ROM block table. The region plan marks first,
// and SetReservedTbl_13h adds to it just before the write.
#pragma once

#include "driver/firmware/flash_part.h"

// Every update starts with this: no block is reserved, and the input supplies the whole flash.
void ClearReserveMarks();

// For an image of one region: only its blocks are written, and no later step opens any other.
void LimitPlanTo(const FlashRange& range);
FlashRange SuppliedRange();

// A block is in a range when its first byte is.
void MarkBlocksInRange(const FlashRange& range, bool reserved);
void ReserveBlocksOutside(const FlashRange& range);

// Reserves what the firmware's maps protect, unless a switch forces it.
void SetReservedTbl_13h();

// False, with a line for the user, unless the flash fits the image buffer and its blocks add up to it.
// The two functions below need that.
bool CheckFlashGeometry();

// The blocks that have a byte in the range.
std::span<const ROM_TABLE_ENTRY> BlocksTouchedBy(const FlashRange& range);
bool TouchesReservedBlock(const FlashRange& range);

// Logs the marks between two copies of a heading, and then a gap.
void PrintRomTable(const CHAR16* name, std::span<const ROM_TABLE_ENTRY> table, const CHAR16* gap = u"");
