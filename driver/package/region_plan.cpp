#include "driver/package/region_plan.h"

#include "driver/core/log.h"
#include "driver/package/flash_plan.h"
#include "driver/package/region_rules.h"
#include "driver/settings/ini_settings.h"

namespace {

void ReplanFlashTableForRegions() {
  const Trace trace(u"ReplanFlashTableForRegions");
  ReserveBlocksOutside(IsRegionSelected(kRegionBios) ? g_sCurRegion[kRegionBios].Range() : FlashRange{});
  for (const RegionType type : kPlanOrder) {
    if (type != kRegionBios && IsRegionSelected(type)) OpenBlocksInRange(g_sCurRegion[type].Range());
  }
}

}  // namespace

void ResetFlashPlan() {
  ForgetRegionLayouts();
  ClearReserveMarks();
}

bool FuncUlvis_17h() {
  const Trace trace(u"FuncUlvis_17h");
  return ReadRegionMaps_17h() && SetReservedTbl_17h();
}

bool SetReservedTbl_17h() {
  Trace trace(u"SetReservedTbl_17h");
  ReadRegionLayouts();
  if (IsFullImageLimitedToRegions()) {
    ReplanFlashTableForRegions();
    LogDetail(u"update Region. (skip)\r\n");
    return true;
  }
  if (DoSettingsSelectRegion()) {
    LogDetail(u"[region] enabled. (skip)\r\n");
    return true;
  }
  return AreSelectedRegionsWritableInBothLayouts() || trace.Mute(false);
}

void SetAloneFlashTableForRegionsMap(const REGION_RECORD& region) {
  const Trace trace(u"SetAloneFlashTableForRegionsMap");
  LimitPlanTo(region.Range());
}
