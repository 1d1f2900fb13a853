// Laying an input out in the image buffers. Both roads prepare their image from these steps.
#pragma once

#include "driver/package/region_plan.h"

// How trying an input as the image of one region ends.
enum class RegionImage { kRefused, kPlaced, kIsFullImage };

// An input as large as the flash is not a region image.
inline bool IsFullImage(ByteView image) { return image.size() >= g_dwRomSize; }

// Both take an EC image off the front of an input that is larger than the flash, or than the selected BIOS
// region, when the EC goes with the firmware. They return the rest; nothing when the EC image does not fit.
std::optional<ByteView> SplitEcFromFullImage(ByteView input);
std::optional<ByteView> SplitEcFromRegionImage(ByteView input);

// With an EC image going with the BIOS region, an input larger than the flash may also be an EC image
// followed by a BIOS region image. Telling the two apart needs the current layout: SplitEcFromRegionImage
// then hands back the whole input when it is the full image, and refuses when the firmware would take the
// EC part of both readings, or of neither.
bool MayBeEcAndBiosRegion(ByteView input);

// Tells the user when it does not fit.
bool TakeEcImage(ByteView image);

// Only an image of the flash's size is laid out whole, also with a region selected.
bool IsFullImageSizeRight(ByteView image);
bool PlaceFullImage(ByteView image);

// A BIOS byte of 1 insists on an image of that region's size; false with a line for the user.
bool CheckBiosRegionSize(ByteView image);

// Whether a region is selected and has room: the ME region takes a smaller image, the others do not.
bool DoesRegionTake(RegionType type, ByteView image);

// The first region of the image's size, else ME.
std::optional<RegionType> FindTargetRegion(ByteView image);

// Places the image, and limits the plan to its region. False, with a line for the user, when the region
// may not be written.
bool PlaceRegionImage(ByteView image, RegionType type);
