// The sections and keys of a settings text, and the field of the parsed settings that each fills. The
// driver's reader takes every name from here, and so does the packer, which warns of a line that names
// nothing here.
#pragma once

#include <type_traits>
#include <utility>

#include "driver/settings/ini_record.h"

// What a text without the key does to the field.
enum Absent { kKeeps, kResets };

// One key. It has one of the three kinds of field: a flag is on when its number is 1.
struct IniKey {
  const CHAR8* section;
  const CHAR8* key;
  bool INI_SETTING::*flag = nullptr;
  UINT32 INI_SETTING::*number = nullptr;
  IniValue INI_SETTING::*text = nullptr;
  UINT32 default_number = 0;
  const CHAR8* default_text = nullptr;  // Null: start-up leaves the text alone.
  Absent absent = kKeeps;

  constexpr IniKey(const CHAR8* section, const CHAR8* key, bool INI_SETTING::*field, bool initial,
                   Absent absent = kKeeps)
      : section(section), key(key), flag(field), default_number(initial), absent(absent) {}
  constexpr IniKey(const CHAR8* section, const CHAR8* key, UINT32 INI_SETTING::*field, UINT32 initial,
                   Absent absent = kKeeps)
      : section(section), key(key), number(field), default_number(initial), absent(absent) {}
  constexpr IniKey(const CHAR8* section, const CHAR8* key, IniValue INI_SETTING::*field, const CHAR8* initial)
      : section(section), key(key), text(field), default_text(initial) {}
};

inline constexpr IniKey kIniKeys[] = {
    {"CommonFlash", "SwitchString", &INI_SETTING::szSwitchString, ""},
    {"MULTI_FD", "Flag", &INI_SETTING::dwMultiFdFlag, 0},
    {"UI", "Elapse", &INI_SETTING::bElapse, false, kResets},
    {"AC_Adapter", "Flag", &INI_SETTING::dwAcFlag, 1},
    {"AC_Adapter", "BatteryCheck", &INI_SETTING::dwBatteryCheck, 0},
    {"AC_Adapter", "BatteryBound", &INI_SETTING::dwBatteryBound, 0xFF},
    {"AC_Adapter", "LauncherAcWarning", &INI_SETTING::szLauncherAcWarning, nullptr},
    {"AC_Adapter", "SecurityAcWarning", &INI_SETTING::szSecurityAcWarning, nullptr},
    {"Platform_Check", "Flag", &INI_SETTING::dwPlatformCheckFlag, 3},
    {"PlatformVersion", "Flag", &INI_SETTING::dwPlatformVersionFlag, 0},
    {"Bios_Version_Check", "Flag", &INI_SETTING::dwBiosVersionCheckFlag, 2},
    {"Bios_Version_Check", "CheckByBios", &INI_SETTING::bCheckByBios, false},
    {"Bios_Version_Check", "CheckByBiosErrorMessage", &INI_SETTING::szCheckByBiosErrorMessage, ""},
    {"BIOSVersionFormat", "BIOSVFEnable", &INI_SETTING::bBiosVfEnable, false},
    {"BIOSVersionFormat", "VersionFormat", &INI_SETTING::szVersionFormat, ""},
    {"FlashComplete", "Action", &INI_SETTING::dwFlashCompleteAction, 2},
    {"FlashComplete", "Pause", &INI_SETTING::bPause, false},
    {"FlashComplete", "PauseWarning", &INI_SETTING::szPauseWarning, nullptr},
    {"FlashSecureBIOSOverride", "EnableFlashSecureBIOSOverride", &INI_SETTING::bFlashSecureBiosOverride,
     false},
    {"FlashSecureBIOSOverride", "Action", &INI_SETTING::dwOverrideAction, 1},
    {"ForceFlash", "ALL", &INI_SETTING::bForceAll, false},
    {"ForceFlash", "BB_PEI", &INI_SETTING::bForceBbPei, false},
    {"ForceFlash", "CPU_Microcode", &INI_SETTING::bForceCpuMicrocode, false},
    {"ForceFlash", "Variable", &INI_SETTING::bForceVariable, false},
    {"ForceFlash", "DXE", &INI_SETTING::bForceDxe, false},
    {"ForceFlash", "EC", &INI_SETTING::bForceEc, false},
    {"ForceFlash", "Password", &INI_SETTING::bForcePassword, false},
    {"ForceFlash", "OEM_NVS", &INI_SETTING::bForceOemNvs, false},
    {"ForceFlash", "Logo", &INI_SETTING::bForceLogo, false},
    {"ForceFlash", "ALP", &INI_SETTING::bAlp, false},
    {"Region", "BIOS", &INI_SETTING::bRegionBios, false},
    {"Region", "GbE", &INI_SETTING::bRegionGbe, false},
    {"Region", "ME", &INI_SETTING::bRegionMe, false},
    {"Region", "DESC", &INI_SETTING::bRegionDesc, false},
    {"Region", "Platform_Data", &INI_SETTING::bRegionPlatformData, false},
    {"UpdateEC", "Progress_Bar", &INI_SETTING::bEcProgressBar, true},
    {"UpdateEC", "EC_DockWarning", &INI_SETTING::szEcDockWarning, nullptr},
    {"UpdateEC", "Ignore_21h", &INI_SETTING::bIgnore21h, false},
    {"UpdateOEMME", "MEFileName", &INI_SETTING::szMeFileName, ""},
    {"UpdateOEMME", "Command", &INI_SETTING::szMeCommand, ""},
    {"Log_file", "Flag", &INI_SETTING::dwLogFlag, 0},
    {"Log_file", "Level", &INI_SETTING::dwLogLevel, 0},
    {"Log_file", "FileName", &INI_SETTING::szLogFileName, "PEMROX.Log"},
    {"Others", "DisableCompare", &INI_SETTING::dwDisableCompare, 0, kResets},
    {"Others", "DisableVerify", &INI_SETTING::dwDisableVerify, 0, kResets},
    {"Others", "VerifyErrorRetry", &INI_SETTING::dwVerifyErrorRetry, 3, kResets},
    {"Others", "SMIErrorRetryDelay", &INI_SETTING::dwSmiErrorRetryDelay, 100, kResets},
    {"Others", "SMIErrorRetry", &INI_SETTING::dwSmiErrorRetry, 5, kResets},
    {"Others", "DisableSecureCapsuleFlash", &INI_SETTING::bDisableSecureCapsuleFlash, false, kResets},
    {"FactoryCopy", "Restore", &INI_SETTING::bFactoryCopyRestore, false},
    {"SecurityFlashFactoryUpdate", "UpdateNvStorage", &INI_SETTING::bUpdateNvStorage, false},
    {"SecurityFlashFactoryUpdate", "UpdateFactoryCopy", &INI_SETTING::bUpdateFactoryCopy, false},
    {"EngineeringErrorDisable", "SkipSecureBootProtectionCheck", &INI_SETTING::bSkipSecureBootProtectionCheck,
     false},
    {"SecureUpdate", "viaESP", &INI_SETTING::bViaEsp, false, kResets},
    {"AutoWakeup", "Flag", &INI_SETTING::bAutoWakeup, false, kResets},
    {"AutoWakeup", "interval", &INI_SETTING::dwAutoWakeupInterval, 120, kResets},
};

// Keys that the format makes from the numbers `first` on, one for each slot. Flags have no field of their
// own: the reader handles them.
struct IniList {
  const CHAR8* section;
  Format key;
  UINT32 first;
  UINT32 count;
  IniValue* (*slots)(INI_SETTING& record);  // Null for flags.
};

template <auto field>
constexpr IniList TextList(const CHAR8* section, Format key, UINT32 first) {
  using Slots = std::remove_reference_t<decltype(std::declval<INI_SETTING&>().*field)>;
  return {section, key, first, std::extent_v<Slots>, [](INI_SETTING& record) { return &(record.*field)[0]; }};
}

inline constexpr IniList kIniLists[] = {
    TextList<&INI_SETTING::szErrorMsg>("CommonFlash", u"ErrorMsg%02x", 0),
    TextList<&INI_SETTING::szFd>("MULTI_FD", u"FD#%02d", 0),
    TextList<&INI_SETTING::szPlatformName>("Platform_Check", u"PlatformName%d", 1),
    TextList<&INI_SETTING::szVersion>("PlatformVersion", u"Version%d", 1),
};

// The key of a list's slot.
inline Text8<32> KeyOf(const IniList& list, UINT32 slot) {
  return Text8<32>::Formatted(list.key, list.first + slot);
}

// A Type# key can force a flash-area type.
inline constexpr IniList kForceTypeKeys = {"ForceFlash", u"Type#%02x", 0, kFlashAreaTypes, nullptr};

// Its keys are the names of messages, which other values give.
inline constexpr const CHAR8* kMessageSection = "MessageStringTable";
