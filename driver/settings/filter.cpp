#include "driver/settings/filter.h"

#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/settings/ini_settings.h"

namespace {

constexpr INI_SETTING& ini = g_sIniSetting;
constexpr FUNCTIONAL_SWITCH& switches = g_sFunctionalSwitch;

std::array<UINT8, 128> mFilterBytes;
std::optional<ByteView> g_FilterTable;

template <class Field>
struct INI_FILTER_ENTRY {
  Feature feature;
  Field* target;
  Field forced;
};

constexpr INI_FILTER_ENTRY<bool> kFlagFilters[] = {
    {{1, 5}, &ini.bUpdateNvStorage, false},
    {{1, 6}, &ini.bUpdateFactoryCopy, false},
    {{1, 7}, &ini.bAlp, false},
    {{3, 2}, &ini.bEcProgressBar, true},
    {{3, 3}, &ini.bEcProgressBar, true},
    {{3, 4}, &ini.bEcProgressBar, true},
    {{4, 7}, &ini.bSkipSecureBootProtectionCheck, false},
    {{5, 3}, &ini.bCheckByBios, false},
    {{5, 3}, &ini.bBiosVfEnable, false},
    {{7, 4}, &ini.bFlashSecureBiosOverride, false},
};

constexpr INI_FILTER_ENTRY<UINT32> kNumberFilters[] = {
    {{5, 0}, &ini.dwBatteryCheck, 0},         {{5, 1}, &ini.dwAcFlag, 1},
    {{5, 2}, &ini.dwPlatformCheckFlag, 3},    {{5, 2}, &ini.dwPlatformVersionFlag, 0},
    {{5, 3}, &ini.dwBiosVersionCheckFlag, 2}, {{7, 3}, &ini.dwFlashCompleteAction, 2},
    {{7, 4}, &ini.dwOverrideAction, 1},
};

constexpr INI_FILTER_ENTRY<UINT8> kSwitchFilters[] = {{{0, 0}, &switches.all, 0}};

// A region's switch, and the setting that asks for the region.
struct REGION_FILTER_ENTRY {
  Feature feature;
  UINT8* target;
  UINT8 forced;
  const bool* setting;
};

constexpr REGION_FILTER_ENTRY kRegionFilters[] = {
    {{2, 0}, &switches.Bios, 0, &ini.bRegionBios},
    {{2, 1}, &switches.GbE, 0, &ini.bRegionGbe},
    {{2, 2}, &switches.ME, 0, &ini.bRegionMe},
    {{2, 3}, &switches.DESC, 0, &ini.bRegionDesc},
    {{2, 4}, &switches.PlatformData, 0, &ini.bRegionPlatformData},
};

// The regions that the filter took away from the settings' selection, by the rows above.
std::array<bool, std::size(kRegionFilters)> mClearedRegions;

// Eight flash-area types have a feature each; the others share one.
constexpr Feature FeatureOfFlashArea(UINTN type) {
  if (type <= 5) return {0, static_cast<UINT8>(type + 1)};
  if (type == 0x0F) return {0, 7};
  return type == 0x10 ? Feature{1, 0} : Feature{1, 1};
}

// A later start-up resets the settings, and a front end may select regions of its own.
bool WasRegionCleared(const REGION_FILTER_ENTRY& entry) {
  return mClearedRegions[&entry - kRegionFilters] && *entry.setting && *entry.target == 0;
}

template <class Table>
void Enforce(const Table& table) {
  for (const auto& entry : table) {
    if (!IsFeatureAllowed(entry.feature)) *entry.target = entry.forced;
  }
}

}  // namespace

void SetFilterTable(std::optional<ByteView> bits) {
  g_FilterTable.reset();
  if (!bits) return;
  CopyBytes(mFilterBytes, *bits);
  g_FilterTable = Clip(ByteView(mFilterBytes), 0, bits->size());
}

std::optional<ByteView> GetFilterTable() { return g_FilterTable; }

bool IsFeatureAllowed(Feature feature) {
  return !g_FilterTable || (Read<UINT8>(*g_FilterTable, feature.Byte).value_or(0) >> feature.Bit & 1) != 0;
}

void ChkFilterTblIni() {
  if (!g_FilterTable) return;
  LogBox(u"INI filter() |enable|");
  const Trace trace(u"ChkFilterTblIni");
  Enforce(kFlagFilters);
  Enforce(kNumberFilters);
}

void ChkFilterTblSwitches() {
  Enforce(kSwitchFilters);
  for (UINTN type = 0; type < kFlashAreaTypes; ++type) {
    if (!IsFeatureAllowed(FeatureOfFlashArea(type))) switches.FlashArea[type] = 0;
  }
  for (UINTN i = 0; i < std::size(kRegionFilters); ++i) {
    mClearedRegions[i] = *kRegionFilters[i].target != 0 && !IsFeatureAllowed(kRegionFilters[i].feature);
  }
  Enforce(kRegionFilters);
}

bool DidFilterClearRegion(const UINT8& selection) {
  const auto entry = std::ranges::find(kRegionFilters, &selection, &REGION_FILTER_ENTRY::target);
  return entry != std::end(kRegionFilters) && WasRegionCleared(*entry);
}

bool DidFilterClearRegionSelection() { return std::ranges::any_of(kRegionFilters, WasRegionCleared); }
