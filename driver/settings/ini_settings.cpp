#include "driver/settings/ini_settings.h"

#include "driver/core/log.h"
#include "driver/core/strings.h"

INI_SETTING g_sIniSetting;

namespace {

constexpr INI_SETTING& ini = g_sIniSetting;

// What a text without the key does to the field.
enum Absent { kKeeps, kResets };

// One key. It has one of the three kinds of field.
struct Setting {
  const CHAR8* section;
  const CHAR8* key;
  bool* flag = nullptr;
  UINT32* number = nullptr;
  IniValue* text = nullptr;
  UINT32 default_number = 0;
  const CHAR8* default_text = nullptr;  // Null: start-up leaves the text alone.
  Absent absent = kKeeps;

  constexpr Setting(const CHAR8* section, const CHAR8* key, bool& field, bool initial, Absent absent = kKeeps)
      : section(section), key(key), flag(&field), default_number(initial), absent(absent) {}
  constexpr Setting(const CHAR8* section, const CHAR8* key, UINT32& field, UINT32 initial,
                    Absent absent = kKeeps)
      : section(section), key(key), number(&field), default_number(initial), absent(absent) {}
  constexpr Setting(const CHAR8* section, const CHAR8* key, IniValue& field, const CHAR8* initial)
      : section(section), key(key), text(&field), default_text(initial) {}
};

constexpr Setting kSettings[] = {
    {"CommonFlash", "SwitchString", ini.szSwitchString, ""},
    {"MULTI_FD", "Flag", ini.dwMultiFdFlag, 0},
    {"UI", "Elapse", ini.bElapse, false, kResets},
    {"AC_Adapter", "Flag", ini.dwAcFlag, 1},
    {"AC_Adapter", "BatteryCheck", ini.dwBatteryCheck, 0},
    {"AC_Adapter", "BatteryBound", ini.dwBatteryBound, 0xFF},
    {"AC_Adapter", "LauncherAcWarning", ini.szLauncherAcWarning, nullptr},
    {"AC_Adapter", "SecurityAcWarning", ini.szSecurityAcWarning, nullptr},
    {"Platform_Check", "Flag", ini.dwPlatformCheckFlag, 3},
    {"PlatformVersion", "Flag", ini.dwPlatformVersionFlag, 0},
    {"Bios_Version_Check", "Flag", ini.dwBiosVersionCheckFlag, 2},
    {"Bios_Version_Check", "CheckByBios", ini.bCheckByBios, false},
    {"Bios_Version_Check", "CheckByBiosErrorMessage", ini.szCheckByBiosErrorMessage, ""},
    {"BIOSVersionFormat", "BIOSVFEnable", ini.bBiosVfEnable, false},
    {"BIOSVersionFormat", "VersionFormat", ini.szVersionFormat, ""},
    {"FlashComplete", "Action", ini.dwFlashCompleteAction, 2},
    {"FlashComplete", "Pause", ini.bPause, false},
    {"FlashComplete", "PauseWarning", ini.szPauseWarning, nullptr},
    {"FlashSecureBIOSOverride", "EnableFlashSecureBIOSOverride", ini.bFlashSecureBiosOverride, false},
    {"FlashSecureBIOSOverride", "Action", ini.dwOverrideAction, 1},
    {"ForceFlash", "ALL", ini.bForceAll, false},
    {"ForceFlash", "BB_PEI", ini.bForceBbPei, false},
    {"ForceFlash", "CPU_Microcode", ini.bForceCpuMicrocode, false},
    {"ForceFlash", "Variable", ini.bForceVariable, false},
    {"ForceFlash", "DXE", ini.bForceDxe, false},
    {"ForceFlash", "EC", ini.bForceEc, false},
    {"ForceFlash", "Password", ini.bForcePassword, false},
    {"ForceFlash", "OEM_NVS", ini.bForceOemNvs, false},
    {"ForceFlash", "Logo", ini.bForceLogo, false},
    {"ForceFlash", "ALP", ini.bAlp, false},
    {"Region", "BIOS", ini.bRegionBios, false},
    {"Region", "GbE", ini.bRegionGbe, false},
    {"Region", "ME", ini.bRegionMe, false},
    {"Region", "DESC", ini.bRegionDesc, false},
    {"Region", "Platform_Data", ini.bRegionPlatformData, false},
    {"UpdateEC", "Progress_Bar", ini.bEcProgressBar, true},
    {"UpdateEC", "EC_DockWarning", ini.szEcDockWarning, nullptr},
    {"UpdateEC", "Ignore_21h", ini.bIgnore21h, false},
    {"UpdateOEMME", "MEFileName", ini.szMeFileName, ""},
    {"UpdateOEMME", "Command", ini.szMeCommand, ""},
    {"Log_file", "Flag", ini.dwLogFlag, 0},
    {"Log_file", "Level", ini.dwLogLevel, 0},
    {"Log_file", "FileName", ini.szLogFileName, "PEMROX.Log"},
    {"Others", "DisableCompare", ini.dwDisableCompare, 0, kResets},
    {"Others", "DisableVerify", ini.dwDisableVerify, 0, kResets},
    {"Others", "VerifyErrorRetry", ini.dwVerifyErrorRetry, 3, kResets},
    {"Others", "SMIErrorRetryDelay", ini.dwSmiErrorRetryDelay, 100, kResets},
    {"Others", "SMIErrorRetry", ini.dwSmiErrorRetry, 5, kResets},
    {"Others", "DisableSecureCapsuleFlash", ini.bDisableSecureCapsuleFlash, false, kResets},
    {"FactoryCopy", "Restore", ini.bFactoryCopyRestore, false},
    {"SecurityFlashFactoryUpdate", "UpdateNvStorage", ini.bUpdateNvStorage, false},
    {"SecurityFlashFactoryUpdate", "UpdateFactoryCopy", ini.bUpdateFactoryCopy, false},
    {"EngineeringErrorDisable", "SkipSecureBootProtectionCheck", ini.bSkipSecureBootProtectionCheck, false},
    {"SecureUpdate", "viaESP", ini.bViaEsp, false, kResets},
    {"AutoWakeup", "Flag", ini.bAutoWakeup, false, kResets},
    {"AutoWakeup", "interval", ini.dwAutoWakeupInterval, 120, kResets},
};

// Numbered keys. Their texts start out empty.
constexpr struct {
  const CHAR8* section;
  Format key;
  UINT32 first_number;
  std::span<IniValue> slots;
} kLists[] = {
    {"CommonFlash", u"ErrorMsg%02x", 0, ini.szErrorMsg},
    {"MULTI_FD", u"FD#%02d", 0, ini.szFd},
    {"Platform_Check", u"PlatformName%d", 1, ini.szPlatformName},
    {"PlatformVersion", u"Version%d", 1, ini.szVersion},
};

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

void Reset(const Setting& setting) {
  if (setting.flag != nullptr) *setting.flag = setting.default_number == 1;
  if (setting.number != nullptr) *setting.number = setting.default_number;
  if (setting.default_text != nullptr) *setting.text = IniValue::From(setting.default_text);
}

void LoadText(std::string_view lines, std::string_view key, IniValue& field) {
  const std::string_view value = GetIniString(lines, key);
  if (!value.empty()) field = IniValue::From(value);
}

void Load(const Setting& setting) {
  if (setting.absent == kResets) Reset(setting);
  const std::string_view lines = LinesOf(setting.section);
  if (setting.flag != nullptr) *setting.flag = GetIniInt(lines, setting.key, *setting.flag) == 1;
  if (setting.number != nullptr) *setting.number = GetIniInt(lines, setting.key, *setting.number);
  if (setting.text != nullptr) LoadText(lines, setting.key, *setting.text);
}

// A Type# key can force a type, but cannot undo its named key.
void LoadForceFlashTypes() {
  for (const auto& area : kNamedAreas) ini.bForceFlashType[area.type] = *area.flag;
  const std::string_view lines = LinesOf("ForceFlash");
  for (UINTN type = 0; type < kFlashAreaTypes; ++type) {
    if (GetIniInt(lines, Text8<16>::Formatted(u"Type#%02x", type).View(), 0) == 1) {
      ini.bForceFlashType[type] = true;
    }
  }
}

}  // namespace

void InitialIniSettings() {
  for (const Setting& setting : kSettings) Reset(setting);
  for (const auto& list : kLists) std::ranges::fill(list.slots, IniValue{});
  std::ranges::fill(ini.bForceFlashType, false);
  ini.bCommonFlash = false;
}

void LoadIniSettings() {
  ini.bCommonFlash = FindIniSection("CommonFlash").has_value();
  for (const Setting& setting : kSettings) Load(setting);
  for (const auto& list : kLists) {
    const std::string_view lines = LinesOf(list.section);
    UINT32 number = list.first_number;
    for (IniValue& slot : list.slots) LoadText(lines, Text8<32>::Formatted(list.key, number++).View(), slot);
  }
  LoadForceFlashTypes();
  ini.szCheckByBiosErrorMessage = IniValue::From(AsciiStrTrimChar(ini.szCheckByBiosErrorMessage.View(), '"'));
  if (static_cast<INT32>(ini.dwLogLevel) > kLogDetails) ini.dwLogLevel = kLogDetails;
}

bool DoSettingsSelectRegion() {
  return ini.bRegionBios || ini.bRegionGbe || ini.bRegionMe || ini.bRegionDesc || ini.bRegionPlatformData;
}
