#include "driver/settings/ini_settings.h"

#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/settings/ini_keys.h"

INI_SETTING g_sIniSetting;

namespace {

constexpr INI_SETTING& ini = g_sIniSetting;

// The flash-area types that have a key of their own in [ForceFlash].
constexpr struct {
  UINT8 type;
  const bool* flag;
} kNamedAreas[] = {
    {0x00, &ini.bForceBbPei},    {0x01, &ini.bForceCpuMicrocode}, {0x02, &ini.bForceVariable},
    {0x03, &ini.bForceDxe},      {0x04, &ini.bForceEc},           {0x05, &ini.bForceLogo},
    {0x0F, &ini.bForcePassword}, {0x10, &ini.bForceOemNvs},
};

std::string_view LinesOf(const CHAR8* section) { return FindIniSection(section).value_or(""); }

void Reset(const IniKey& setting) {
  if (setting.flag != nullptr) ini.*setting.flag = setting.default_number == 1;
  if (setting.number != nullptr) ini.*setting.number = setting.default_number;
  if (setting.default_text != nullptr) ini.*setting.text = IniValue::From(setting.default_text);
}

void LoadText(std::string_view lines, std::string_view key, IniValue& field) {
  const std::string_view value = GetIniString(lines, key);
  if (!value.empty()) field = IniValue::From(value);
}

void Load(const IniKey& setting) {
  if (setting.absent == kResets) Reset(setting);
  const std::string_view lines = LinesOf(setting.section);
  if (setting.flag != nullptr) ini.*setting.flag = GetIniInt(lines, setting.key, ini.*setting.flag) == 1;
  if (setting.number != nullptr) ini.*setting.number = GetIniInt(lines, setting.key, ini.*setting.number);
  if (setting.text != nullptr) LoadText(lines, setting.key, ini.*setting.text);
}

std::span<IniValue> SlotsOf(const IniList& list) { return {list.slots(ini), list.count}; }

// A Type# key can force a type, but cannot undo its named key.
void LoadForceFlashTypes() {
  for (const auto& area : kNamedAreas) ini.bForceFlashType[area.type] = *area.flag;
  const std::string_view lines = LinesOf(kForceTypeKeys.section);
  for (UINT32 type = 0; type < kForceTypeKeys.count; ++type) {
    if (GetIniInt(lines, KeyOf(kForceTypeKeys, type).View(), 0) == 1) ini.bForceFlashType[type] = true;
  }
}

}  // namespace

void InitialIniSettings() {
  for (const IniKey& setting : kIniKeys) Reset(setting);
  for (const IniList& list : kIniLists) std::ranges::fill(SlotsOf(list), IniValue{});
  std::ranges::fill(ini.bForceFlashType, false);
  ini.bCommonFlash = false;
}

void LoadIniSettings() {
  ini.bCommonFlash = FindIniSection("CommonFlash").has_value();
  for (const IniKey& setting : kIniKeys) Load(setting);
  for (const IniList& list : kIniLists) {
    const std::string_view lines = LinesOf(list.section);
    for (UINT32 slot = 0; slot < list.count; ++slot) {
      LoadText(lines, KeyOf(list, slot).View(), SlotsOf(list)[slot]);
    }
  }
  LoadForceFlashTypes();
  ini.szCheckByBiosErrorMessage = IniValue::From(AsciiStrTrimChar(ini.szCheckByBiosErrorMessage.View(), '"'));
  if (static_cast<INT32>(ini.dwLogLevel) > kLogDetails) ini.dwLogLevel = kLogDetails;
}

bool DoSettingsSelectRegion() {
  return ini.bRegionBios || ini.bRegionGbe || ini.bRegionMe || ini.bRegionDesc || ini.bRegionPlatformData;
}
