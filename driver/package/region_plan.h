// The regions of the flash descriptor, and what selecting some of them does to the plan.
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

bool IsRegionSelected(RegionType type);

// Selected, or asked for by the settings and taken away by the firmware's filter. A region image goes to
// one of these, so that the filter cannot send it elsewhere.
bool IsRegionAskedFor(RegionType type);

// Whether a byte of 1 limits a full image to the selected regions.
bool IsFullImageLimitedToRegions();

// Forgets the regions and the marks that an earlier update or query left.
void ResetFlashPlan();

// Reads both layouts from the firmware, and runs SetReservedTbl_17h.
bool FuncUlvis_17h();

// A selection with a byte of 1 limits the plan to the selected regions. One without has those regions
// compared in the two layouts instead; false when they differ or may not be written.
bool SetReservedTbl_17h();

// The plan for an image that holds just this region.
void SetAloneFlashTableForRegionsMap(const REGION_RECORD& region);
