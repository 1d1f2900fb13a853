#include "driver/package/layout.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/switches.h"
#include "driver/firmware/ec_transfer.h"
#include "driver/package/flash_plan.h"
#include "driver/package/region_rules.h"

namespace {

// An input as large as the flash is not a region image.
bool IsFullImage(ByteView image) { return image.size() >= g_dwRomSize; }

// How an input that may be a region image was read. A full image has its EC part split off later, as
// any full image has.
struct Reading {
  bool is_full_image;
  ByteView region_image;
};

// Takes an EC image off the front of an input that is larger than the firmware part, when the EC goes
// with the firmware. Nothing when the EC image does not fit.
std::optional<ByteView> SplitEc(ByteView input, UINT32 firmware_size) {
  if (!IsEcUpdatedWithBios() || input.size() <= firmware_size) return input;
  if (!TakeEcImage(input.first(input.size() - firmware_size))) return std::nullopt;
  return input.last(firmware_size);
}

std::optional<ByteView> SplitEcFromFullImage(ByteView input) { return SplitEc(input, g_dwRomSize); }

std::optional<Reading> SplitEcFromBiosRegion(ByteView input) {
  const auto image = SplitEc(input, g_sCurRegion[kRegionBios].Size);
  if (!image) return std::nullopt;
  return Reading{false, *image};
}

// Asks the firmware only about a size that it can take.
bool IsEcPartTaken(ByteView input, UINT32 firmware_size) {
  const UINTN size = input.size() - firmware_size;
  return size != 0 && size <= kEcBufferSize && IsEcImageSize(size) && FuncUlvis_21h(size);
}

// Refuses when the firmware would take the EC part of both readings, or of neither.
std::optional<Reading> ChooseReading(ByteView input) {
  const UINT32 bios = g_sCurRegion[kRegionBios].Size;
  const bool full = IsEcPartTaken(input, g_dwRomSize);
  // A BIOS region as large as the flash is the full image: both readings are one.
  const bool region = bios != 0 && bios < g_dwRomSize && IsEcPartTaken(input, bios);
  if (full && region) {
    Refuse(u"The input may be an EC image with a full or with a BIOS region image.");
    return std::nullopt;
  }
  if (!full && !region) {
    Refuse(u"The input is no EC image with a full or with a BIOS region image.");
    return std::nullopt;
  }
  return full ? Reading{true, {}} : SplitEcFromBiosRegion(input);
}

// With an EC image going with the BIOS region, an input larger than the flash may also be an EC image
// followed by a BIOS region image. One exactly as large as the flash is read as a full image: read as a
// region image, it would send the descriptor to the EC.
bool MayBeEcAndBiosRegion(ByteView input) {
  return input.size() > g_dwRomSize && IsEcUpdatedWithBios() && IsRegionSelected(kRegionBios);
}

// Telling the two readings apart needs the current layout.
std::optional<Reading> SplitEcFromRegionImage(ByteView input) {
  if (!IsEcUpdatedWithBios()) return Reading{false, input};
  // The EC image would otherwise be written into the region.
  if (!IsRegionSelected(kRegionBios)) {
    Refuse(u"An EC image goes only with the BIOS region.");
    return std::nullopt;
  }
  return MayBeEcAndBiosRegion(input) ? ChooseReading(input) : SplitEcFromBiosRegion(input);
}

// Only an image of the flash's size is laid out whole, also with a region selected.
bool IsFullImageSizeRight(ByteView image) { return image.size() == g_dwRomSize; }

bool PlaceFullImage(ByteView image) {
  if (image.size() > m_pbyNewBiosImage.size()) return Refuse(u"The image does not fit the image buffer.");
  CopyBytes(m_pbyNewBiosImage, image);
  return true;
}

// Limits the plan to the region.
bool PlaceRegionImage(ByteView image, RegionType type) {
  if (!CheckTargetRegion(type)) return false;
  const REGION_RECORD& region = g_sCurRegion[type];
  const ByteSpan flash = Clip(m_pbyNewBiosImage, 0, g_dwRomSize);
  const ByteSpan target = Clip(flash, region.Offset, region.Size);
  // The checks that follow search the whole buffer, and must not find an earlier update's image.
  FillBytes(flash, 0);
  FillBytes(target, 0xFF);
  CopyBytes(target, image);
  SetAloneFlashTableForRegionsMap(region);
  return true;
}

RegionImage LeaveRefused(Trace& trace, const CHAR16* reason) {
  if (reason == nullptr) return trace.Mute(RegionImage::kRefused);
  return trace.Leave(reason, RegionImage::kRefused);
}

}  // namespace

bool LayOutFullImage(const ImageRoad& road, ByteView input, ByteView located, Trace& trace) {
  const auto image = SplitEcFromFullImage(located);
  if (!image) return trace.Fail(u"EC image too large");
  if (!IsFullImageSizeRight(*image)) {
    road.tell_wrong_size(*image);
    return trace.Fail(u"size not match");
  }
  road.tell_full_image(input, *image);
  if (!PlaceFullImage(*image)) return trace.Fail(u"image too large");
  if (!road.is_sum_right(*image)) return trace.Fail(u"checksum incorrect");
  if (!IsAnyRegionSelected()) return true;
  return (road.plan_regions() && CheckRegionsOfFullImage()) || trace.Fail(u"fail");
}

RegionImage LayOutRegionImage(const ImageRoad& road, ByteView input, ByteView located, Trace& trace) {
  if (IsFullImage(located) && !MayBeEcAndBiosRegion(located)) {
    return trace.Leave(road.full_image, RegionImage::kIsFullImage);
  }
  // The current layout, before the image is placed.
  if (!FuncUlvis_17h()) return LeaveRefused(trace, road.no_layout);
  const auto reading = SplitEcFromRegionImage(located);
  if (reading && reading->is_full_image) return trace.Leave(road.full_image, RegionImage::kIsFullImage);
  if (!reading || !CheckBiosRegionSize(reading->region_image)) return trace.Mute(RegionImage::kRefused);
  const ByteView image = reading->region_image;
  const auto target = FindTargetRegion(image);
  road.tell_region_image(input, image, target);
  if (!target) return LeaveRefused(trace, road.no_target);
  return PlaceRegionImage(image, *target) ? RegionImage::kPlaced : RegionImage::kRefused;
}

bool TakeEcImage(ByteView image) { return StoreEcImage(image) || Refuse(u"The EC image is too large."); }
