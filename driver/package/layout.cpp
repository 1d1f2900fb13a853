#include "driver/package/layout.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/switches.h"
#include "driver/firmware/ec_transfer.h"
#include "driver/package/flash_plan.h"
#include "driver/package/region_rules.h"

namespace {

std::optional<ByteView> SplitEc(ByteView input, UINT32 firmware_size) {
  if (!IsEcUpdatedWithBios() || input.size() <= firmware_size) return input;
  if (!TakeEcImage(input.first(input.size() - firmware_size))) return std::nullopt;
  return input.last(firmware_size);
}

// Asks the firmware only about a size that it can take.
bool IsEcPartTaken(ByteView input, UINT32 firmware_size) {
  const UINTN size = input.size() - firmware_size;
  return size != 0 && size <= kEcBufferSize && IsEcImageSize(size) && FuncUlvis_21h(size);
}

std::optional<ByteView> ChooseReading(ByteView input) {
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
  return full ? input : SplitEc(input, bios);
}

}  // namespace

std::optional<ByteView> SplitEcFromFullImage(ByteView input) { return SplitEc(input, g_dwRomSize); }

std::optional<ByteView> SplitEcFromRegionImage(ByteView input) {
  if (!IsEcUpdatedWithBios()) return input;
  // The EC image would otherwise be written into the region.
  if (!IsRegionSelected(kRegionBios)) {
    Refuse(u"An EC image goes only with the BIOS region.");
    return std::nullopt;
  }
  return MayBeEcAndBiosRegion(input) ? ChooseReading(input) : SplitEc(input, g_sCurRegion[kRegionBios].Size);
}

// One exactly as large as the flash is read as a full image: read as a region image, it would send the
// descriptor to the EC.
bool MayBeEcAndBiosRegion(ByteView input) {
  return input.size() > g_dwRomSize && IsEcUpdatedWithBios() && IsRegionSelected(kRegionBios);
}

bool TakeEcImage(ByteView image) { return StoreEcImage(image) || Refuse(u"The EC image is too large."); }

bool IsFullImageSizeRight(ByteView image) { return image.size() == g_dwRomSize; }

bool PlaceFullImage(ByteView image) {
  if (image.size() > m_pbyNewBiosImage.size()) return Refuse(u"The image does not fit the image buffer.");
  CopyBytes(m_pbyNewBiosImage, image);
  return true;
}

bool CheckBiosRegionSize(ByteView image) {
  const UINT32 size = g_sCurRegion[kRegionBios].Size;
  if (g_sFunctionalSwitch.Bios != 1 || image.size() == size) return true;
  Print(u"Region size (0x%x) not match with current (0x%x).\n", image.size(), size);
  return false;
}

bool DoesRegionTake(RegionType type, ByteView image) {
  const UINT32 size = g_sCurRegion[type].Size;
  if (!IsRegionSelected(type) || image.empty()) return false;
  return type == kRegionMe ? image.size() <= size : image.size() == size;
}

std::optional<RegionType> FindTargetRegion(ByteView image) {
  // ME takes a smaller image only when no region has the image's size.
  const auto exact = std::ranges::find_if(kPlacementOrder, [image](RegionType type) {
    return DoesRegionTake(type, image) && image.size() == g_sCurRegion[type].Size;
  });
  if (exact != std::end(kPlacementOrder)) return *exact;
  return DoesRegionTake(kRegionMe, image) ? std::optional(kRegionMe) : std::nullopt;
}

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
