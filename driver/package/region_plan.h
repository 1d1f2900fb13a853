// What selecting some regions of the flash descriptor does to the plan.
#pragma once

#include "driver/package/region_layouts.h"

// Forgets the regions and the marks that an earlier update or query left.
void ResetFlashPlan();

// Reads both layouts from the firmware, and runs SetReservedTbl_17h.
bool FuncUlvis_17h();

// A selection with a byte of 1 limits the plan to the selected regions. One without has those regions
// compared in the two layouts instead; false when they differ or may not be written.
bool SetReservedTbl_17h();

// The plan for an image that holds just this region.
void SetAloneFlashTableForRegionsMap(const REGION_RECORD& region);
