// Which regions of the flash may be written: the rules that the region plan and both layouts share.
#pragma once

#include "driver/package/region_layouts.h"

// The order in which a region image's target is sought, and a full image's regions are checked.
inline constexpr RegionType kPlacementOrder[] = {kRegionBios, kRegionGbe, kRegionMe, kRegionDesc,
                                                 kRegionPlatformData};

// The order of the plan's walk, which stops at the first region that fails.
inline constexpr RegionType kPlanOrder[] = {kRegionBios, kRegionMe, kRegionGbe, kRegionDesc,
                                            kRegionPlatformData};

bool IsRegionSelected(RegionType type);

// Selected, or asked for by the settings and taken away by the firmware's filter. A region image goes to
// one of these, so that the filter cannot send it elsewhere.
bool IsRegionAskedFor(RegionType type);

// Whether a byte of 1 limits a full image to the selected regions.
bool IsFullImageLimitedToRegions();

// The region has the same place in the flash's layout and in the image's.
bool LiesAlikeInBothLayouts(RegionType type);

// The firmware lets the tool write the flash's region.
bool IsWriteAllowed(RegionType type);

// A selection without a byte of 1: each selected region, in the plan's order, is found in both layouts,
// lies alike in them and may be written.
bool AreSelectedRegionsWritableInBothLayouts();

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

// Whether a region is asked for, whatever the firmware's filter took away, and has room: the ME region
// takes a smaller image, the others do not.
bool DoesRegionTake(RegionType type, ByteView image);

// The region that a region image goes to: the first of the image's size, else ME.
std::optional<RegionType> FindTargetRegion(ByteView image);

// False, with a line for the user, when a BIOS byte of 1 meets a region image of another size than the
// flash's BIOS region.
bool CheckBiosRegionSize(ByteView image);
