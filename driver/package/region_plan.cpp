#include "driver/package/region_plan.h"

#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/package/flash_plan.h"
#include "driver/package/region_rules.h"
#include "driver/settings/filter.h"
#include "driver/settings/ini_settings.h"

std::array<REGION_RECORD, kRegionTypes> g_sCurRegion;
std::array<REGION_RECORD, kRegionTypes> g_sNewRegion;

namespace {

// By RegionType.
constexpr const CHAR8* kNames[] = {"DESC", "BIOS", "ME", "GbE", "Platform Data"};
constexpr const UINT8* kSelections[] = {&g_sFunctionalSwitch.DESC, &g_sFunctionalSwitch.Bios,
                                        &g_sFunctionalSwitch.ME, &g_sFunctionalSwitch.GbE,
                                        &g_sFunctionalSwitch.PlatformData};

// The order of the plan's walk, which stops at the first region that fails.
constexpr RegionType kPlanOrder[] = {kRegionBios, kRegionMe, kRegionGbe, kRegionDesc, kRegionPlatformData};

// The first entry of a type counts.
void GetRegion(std::span<const REGION_MAP_ENTRY> map, UINT8 type, REGION_RECORD& record) {
  const auto entry = std::ranges::find(map, type, &REGION_MAP_ENTRY::Type);
  if (entry != map.end()) record = {entry->Offset, entry->Size, entry->Access};
}

void GetCurrentRegion(RegionType type) { GetRegion(g_pbyCurRegionMap, type, g_sCurRegion[type]); }
void GetNewRegion(RegionType type) { GetRegion(g_pbyNewRegionMap, type, g_sNewRegion[type]); }

void ReplanFlashTableForRegions() {
  const Trace trace(u"ReplanFlashTableForRegions");
  ReserveBlocksOutside(IsRegionSelected(kRegionBios) ? g_sCurRegion[kRegionBios].Range() : FlashRange{});
  for (const RegionType type : kPlanOrder) {
    if (type != kRegionBios && IsRegionSelected(type)) OpenBlocksInRange(g_sCurRegion[type].Range());
  }
}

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

void ResetFlashPlan() {
  g_sCurRegion = g_sNewRegion = {};
  ClearReserveMarks();
}

bool FuncUlvis_17h() {
  const Trace trace(u"FuncUlvis_17h");
  return ReadRegionMaps_17h() && SetReservedTbl_17h();
}

bool SetReservedTbl_17h() {
  Trace trace(u"SetReservedTbl_17h");
  for (const RegionType type : kPlanOrder) {
    GetCurrentRegion(type);
    GetNewRegion(type);
  }
  if (IsFullImageLimitedToRegions()) {
    ReplanFlashTableForRegions();
    LogDetail(u"update Region. (skip)\r\n");
    return true;
  }
  if (DoSettingsSelectRegion()) {
    LogDetail(u"[region] enabled. (skip)\r\n");
    return true;
  }
  const auto passes = [](RegionType type) {
    return !IsRegionSelected(type) || IsWritableInBothLayouts(type);
  };
  return std::ranges::all_of(kPlanOrder, passes) || trace.Mute(false);
}

void SetAloneFlashTableForRegionsMap(const REGION_RECORD& region) {
  const Trace trace(u"SetAloneFlashTableForRegionsMap");
  LimitPlanTo(region.Range());
}
