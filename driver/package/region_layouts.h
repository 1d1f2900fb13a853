// The regions of the flash descriptor in two layouts: the flash's, and the image's, as 17h reports them.
#pragma once

#include "driver/firmware/flash_maps.h"

struct REGION_RECORD {
  UINT32 Offset;
  UINT32 Size;
  UINT8 Access;  // 0: the tool may not write it.

  bool IsFound() const { return Offset != 0 || Size != 0; }
  FlashRange Range() const { return {WholeFlash().Start + Offset, Size}; }
};

// By RegionType: the flash's, and the image's.
extern std::array<REGION_RECORD, kRegionTypes> g_sCurRegion;
extern std::array<REGION_RECORD, kRegionTypes> g_sNewRegion;

// Takes both layouts from the region maps that 17h read.
void ReadRegionLayouts();

// Forgets the layouts that an earlier update or query left.
void ForgetRegionLayouts();
