// Which blocks an update writes: the reserve marks in the ROM block table. The region plan marks first,
// and SetReservedTbl_13h adds to it just before the write.
#pragma once

#include "driver/firmware/flash_part.h"

// Every update starts with this: no block is reserved, and the input supplies the whole flash.
void ClearReserveMarks();

// For an image of one region: only its blocks are written, and no later step opens any other.
void LimitPlanTo(const FlashRange& range);
FlashRange SuppliedRange();

// Opens the blocks whose first byte lies in the range, as far as the input supplies them.
void OpenBlocksInRange(const FlashRange& range);
// Reserves the blocks whose first byte lies outside the range.
void ReserveBlocksOutside(const FlashRange& range);

// Reserves what the firmware's maps protect, unless a switch forces it: a block that holds any byte of such a
// range is kept whole.
void SetReservedTbl_13h();

// False, with a line for the user, unless the flash fits the image buffer and its blocks add up to it.
// The two functions below need that.
bool CheckFlashGeometry();

// The blocks that have a byte in the range.
std::span<const ROM_TABLE_ENTRY> BlocksTouchedBy(const FlashRange& range);
bool TouchesReservedBlock(const FlashRange& range);

// Logs the marks between two copies of a heading, and then a gap.
void PrintRomTable(const CHAR16* name, std::span<const ROM_TABLE_ENTRY> table, const CHAR16* gap = u"");
