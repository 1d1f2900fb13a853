#include "driver/package/region_rules.h"

#include "driver/core/console.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/package/flash_plan.h"
#include "driver/settings/filter.h"

namespace {

// By RegionType.
constexpr const CHAR8* kNames[] = {"DESC", "BIOS", "ME", "GbE", "Platform Data"};
constexpr const UINT8* kSelections[] = {&g_sFunctionalSwitch.DESC, &g_sFunctionalSwitch.Bios,
                                        &g_sFunctionalSwitch.ME, &g_sFunctionalSwitch.GbE,
                                        &g_sFunctionalSwitch.PlatformData};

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
  return !IsWritten(type) || IsWriteAllowed(type) ||
         RefuseFor(type, u"The firmware does not allow the %s region to be written.");
}

// A full image is written at the flash's layout. A new descriptor describes every region.
bool LiesInPlace(RegionType type) {
  const bool matters = IsWritten(kRegionDesc) || (IsWritten(type) && g_sNewRegion[type].IsFound());
  return LiesAlikeInBothLayouts(type) || !matters ||
         RefuseFor(type, u"The %s region lies elsewhere in the image.");
}

// A block that a region shares with a neighbour would be written with bytes that no input supplied.
bool KeepsToBlockBounds(RegionType type) {
  return LiesOnBlockBounds(g_sCurRegion[type].Range()) ||
         Refuse(u"The region does not lie on flash block bounds.");
}

bool WrittenKeepsToBlockBounds(RegionType type) { return !IsWritten(type) || KeepsToBlockBounds(type); }

bool AllRegions(bool (*check)(RegionType)) { return std::ranges::all_of(kPlacementOrder, check); }

bool IsWritableInBothLayouts(RegionType type) {
  const REGION_RECORD& current = g_sCurRegion[type];
  const REGION_RECORD& image = g_sNewRegion[type];
  if (!current.IsFound() || !image.IsFound()) {
    LogDetail(u"FuncUlvis_17h(): %a %a region not found. \n", current.IsFound() ? "New" : "Current",
              kNames[type]);
    return false;
  }
  if (!LiesAlikeInBothLayouts(type) || !IsWriteAllowed(type)) return false;
  if (type == kRegionBios && image.Access == 0) {
    LogDetail(u"FuncUlvis_17h(): New BIOS region do not have full access right.");
  }
  return true;
}

}  // namespace

bool IsRegionSelected(RegionType type) { return *kSelections[type] != 0; }

bool IsRegionAskedFor(RegionType type) {
  return IsRegionSelected(type) || DidFilterClearRegion(*kSelections[type]);
}

bool IsFullImageLimitedToRegions() {
  return std::ranges::any_of(kSelections, [](const UINT8* selection) { return *selection == 1; });
}

bool LiesAlikeInBothLayouts(RegionType type) {
  const REGION_RECORD& current = g_sCurRegion[type];
  const REGION_RECORD& image = g_sNewRegion[type];
  return current.Offset == image.Offset && current.Size == image.Size;
}

bool IsWriteAllowed(RegionType type) { return g_sCurRegion[type].Access != 0; }

bool AreSelectedRegionsWritableInBothLayouts() {
  return std::ranges::all_of(
      kPlanOrder, [](RegionType type) { return !IsRegionSelected(type) || IsWritableInBothLayouts(type); });
}

bool CheckFilteredSelection() {
  return !DidFilterClearRegionSelection() || IsAnyRegionSelected() ||
         Refuse(u"The platform allows none of the selected regions.");
}

bool CheckRegionsOfFullImage() {
  if (!std::ranges::any_of(kPlacementOrder, IsWritten)) {
    return Refuse(u"The flash has none of the selected regions.");
  }
  if (!AllRegions(MayBeWritten)) return false;
  return !IsFullImageLimitedToRegions() || (AllRegions(LiesInPlace) && AllRegions(WrittenKeepsToBlockBounds));
}

// Only this region is written. One that is asked for and not selected was taken away by the filter.
bool CheckTargetRegion(RegionType type) {
  return (IsRegionSelected(type) || Refuse(u"The platform allows only some of the selected regions.")) &&
         MayBeWritten(type) && KeepsToBlockBounds(type);
}

bool DoesRegionTake(RegionType type, ByteView image) {
  const UINT32 size = g_sCurRegion[type].Size;
  if (!IsRegionAskedFor(type) || image.empty()) return false;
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

bool CheckBiosRegionSize(ByteView image) {
  const UINT32 size = g_sCurRegion[kRegionBios].Size;
  if (g_sFunctionalSwitch.Bios != 1 || image.size() == size) return true;
  Print(u"Region size (0x%x) not match with current (0x%x).\n", image.size(), size);
  return false;
}
