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

// False, with a line for the user, when the firmware's filter took away every region that the settings asked
// for: no selection would mean the whole flash.
bool CheckFilteredSelection();

// After 17h: false, with a line for the user, when the flash has none of the selected regions, or one of
// them may not be written. With a byte of 1, also when one lies elsewhere in the image, or off the flash's
// block bounds.
bool CheckRegionsOfFullImage();

// False, with a line for the user, when a region image may not be written to this region, which was chosen
// before the firmware's filter.
bool CheckTargetRegion(RegionType type);
