#include "driver/package/layout.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/switches.h"
#include "driver/firmware/ec_transfer.h"
#include "driver/package/flash_plan.h"
#include "driver/settings/filter.h"

namespace {

constexpr RegionType kPlacementOrder[] = {kRegionBios, kRegionGbe, kRegionMe, kRegionDesc,
                                          kRegionPlatformData};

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

bool LiesOnBlockBounds(const FlashRange& range) {
  const auto blocks = BlocksTouchedBy(range);
  return !blocks.empty() && blocks.front().Address == range.Start &&
         blocks.back().Range().End() == range.End();
}

// A selected region that the flash lacks is not written.
bool IsWritten(RegionType type) {
  const FlashRange region = g_sCurRegion[type].Range();
  return IsRegionSelected(type) && region.Size != 0 && WholeFlash().Holds(region.Start);
}

bool RefuseFor(RegionType type, Format reason) {
  return Refuse(Text16<80>::Formatted(reason, SpiRegionName(type)).chars);
}

// Whatever the byte that selects it.
bool MayBeWritten(RegionType type) {
  return !IsWritten(type) || g_sCurRegion[type].Access != 0 ||
         RefuseFor(type, u"The firmware does not allow the %s region to be written.");
}

// A full image is written at the flash's layout. A new descriptor describes every region.
bool LiesInPlace(RegionType type) {
  const REGION_RECORD& current = g_sCurRegion[type];
  const REGION_RECORD& image = g_sNewRegion[type];
  const bool moved = current.Offset != image.Offset || current.Size != image.Size;
  const bool matters = IsWritten(kRegionDesc) || (IsWritten(type) && image.IsFound());
  return !moved || !matters || RefuseFor(type, u"The %s region lies elsewhere in the image.");
}

// A block that a region shares with a neighbour would be written with bytes that nobody selected.
bool KeepsToBlockBounds(RegionType type) {
  return !IsWritten(type) || LiesOnBlockBounds(g_sCurRegion[type].Range()) ||
         Refuse(u"The region does not lie on flash block bounds.");
}

bool AllRegions(bool (*check)(RegionType)) { return std::ranges::all_of(kPlacementOrder, check); }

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

bool CheckRegionsOfFullImage() {
  if (!std::ranges::any_of(kPlacementOrder, IsWritten)) {
    return Refuse(u"The flash has none of the selected regions.");
  }
  if (!AllRegions(MayBeWritten)) return false;
  return !IsFullImageLimitedToRegions() || (AllRegions(LiesInPlace) && AllRegions(KeepsToBlockBounds));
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
  const REGION_RECORD& region = g_sCurRegion[type];
  // The image might go to another region than the settings chose.
  if (DidFilterClearRegionSelection()) {
    return Refuse(u"The platform allows only some of the selected regions.");
  }
  // Only this region is written.
  if (!MayBeWritten(type)) return false;
  // A block that the region shares with a neighbour would be written with bytes that no input supplied.
  if (!LiesOnBlockBounds(region.Range())) return Refuse(u"The region does not lie on flash block bounds.");
  const ByteSpan flash = Clip(m_pbyNewBiosImage, 0, g_dwRomSize);
  const ByteSpan target = Clip(flash, region.Offset, region.Size);
  // The checks that follow search the whole buffer, and must not find an earlier update's image.
  FillBytes(flash, 0);
  FillBytes(target, 0xFF);
  CopyBytes(target, image);
  SetAloneFlashTableForRegionsMap(region);
  return true;
}
