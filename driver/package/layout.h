// Laying an input out in the image buffers. Both roads prepare their image from these steps, and pass in
// what they do apart.
#pragma once

#include "driver/core/log.h"
#include "driver/package/region_plan.h"

// How trying an input as the image of one region ends.
enum class RegionImage { kRefused, kPlaced, kIsFullImage };

// What a road's preparation adds to the plain steps. The shell road tells more of what it found in its
// file, checks the byte sum and plans twice; the secure road gives more of its exits a reason.
struct ImageRoad {
  // The region layout's exit reasons. Without one, an image of the flash's size leaves with the step's
  // name alone, and the other two leave no exit line.
  const CHAR16* full_image = nullptr;
  const CHAR16* no_layout = nullptr;
  const CHAR16* no_target = nullptr;
  // The road's own lines: about a full image once its EC part is split off, and about a region image and
  // the region that takes it.
  void (*tell_wrong_size)(ByteView image) = [](ByteView) {};
  void (*tell_full_image)(ByteView input, ByteView image) = [](ByteView, ByteView) {};
  void (*tell_region_image)(ByteView input, ByteView image, std::optional<RegionType> target) =
      [](ByteView, ByteView, std::optional<RegionType>) {};
  // Whether the full image, once placed, passes the road's byte sum.
  bool (*is_sum_right)(ByteView image) = [](ByteView) { return true; };
  // Reads both layouts of a full image, and runs the region plan.
  bool (*plan_regions)() = FuncUlvis_17h;
};

// The two layouts of an image that the road found in its input. A full image is taken whole only when it
// has the flash's size, also with a region selected. A region image is placed at its region and the plan
// limited to that region; it is refused, with a line for the user, when the region may not be written.
bool LayOutFullImage(const ImageRoad& road, ByteView input, ByteView image, Trace& trace);
RegionImage LayOutRegionImage(const ImageRoad& road, ByteView input, ByteView image, Trace& trace);

// Tells the user when it does not fit.
bool TakeEcImage(ByteView image);
