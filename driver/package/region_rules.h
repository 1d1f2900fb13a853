// Which regions of the flash may be written: the rules that the region plan and both layouts share.
#pragma once

#include "driver/package/region_plan.h"

// The order in which a region image's target is sought, and a full image's regions are checked.
inline constexpr RegionType kPlacementOrder[] = {kRegionBios, kRegionGbe, kRegionMe, kRegionDesc,
                                                 kRegionPlatformData};

// The region has the same place in the flash's layout and in the image's.
bool LiesAlikeInBothLayouts(RegionType type);

// The firmware lets the tool write the flash's region.
bool IsWriteAllowed(RegionType type);

// False, with a line for the user, when the firmware's filter took away a region that the settings asked
// for and the update would then write otherwise than asked: before any layout, when no region is left; for
// a region image, whenever.
bool CheckFilteredSelection(bool region_image);

// After 17h: false, with a line for the user, when the flash has none of the selected regions, or one of
// them may not be written. With a byte of 1, also when one lies elsewhere in the image, or off the flash's
// block bounds.
bool CheckRegionsOfFullImage();

// False, with a line for the user, when a region image may not be written to this region.
bool CheckTargetRegion(RegionType type);
