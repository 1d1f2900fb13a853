// The parsed settings. payload/platform.ini says what each one means.
#pragma once

#include "driver/settings/ini_text.h"
#include "include/functional_switch.h"

struct INI_SETTING {
  // [CommonFlash]
  bool bCommonFlash;
  IniValue szSwitchString;
  IniValue szErrorMsg[20];
  // [MULTI_FD]
  UINT32 dwMultiFdFlag;
  IniValue szFd[100];
  // [UI]
  bool bElapse;
  // [AC_Adapter]
  UINT32 dwAcFlag;
  UINT32 dwBatteryCheck;
  UINT32 dwBatteryBound;
  IniValue szLauncherAcWarning;
  IniValue szSecurityAcWarning;
  // [Platform_Check]
  UINT32 dwPlatformCheckFlag;
  IniValue szPlatformName[20];
  // [PlatformVersion]
  UINT32 dwPlatformVersionFlag;
  IniValue szVersion[20];
  // [Bios_Version_Check]
  UINT32 dwBiosVersionCheckFlag;
  bool bCheckByBios;
  IniValue szCheckByBiosErrorMessage;
  // [BIOSVersionFormat]
  bool bBiosVfEnable;
  IniValue szVersionFormat;
  // [FlashComplete]
  UINT32 dwFlashCompleteAction;
  bool bPause;
  IniValue szPauseWarning;
  // [FlashSecureBIOSOverride]
  bool bFlashSecureBiosOverride;
  UINT32 dwOverrideAction;
  // [ForceFlash]
  bool bForceAll;
  bool bForceBbPei;
  bool bForceCpuMicrocode;
  bool bForceVariable;
  bool bForceDxe;
  bool bForceEc;
  bool bForcePassword;
  bool bForceOemNvs;
  bool bForceLogo;
  bool bForceFlashType[kFlashAreaTypes];
  bool bAlp;
  // [Region]
  bool bRegionBios;
  bool bRegionGbe;
  bool bRegionMe;
  bool bRegionDesc;
  bool bRegionPlatformData;
  // [UpdateEC]
  bool bEcProgressBar;
  IniValue szEcDockWarning;
  bool bIgnore21h;
  // [UpdateOEMME]
  IniValue szMeFileName;
  IniValue szMeCommand;
  // [Log_file]
  UINT32 dwLogFlag;
  IniValue szLogFileName;
  UINT32 dwLogLevel;
  // [Others]
  UINT32 dwDisableCompare;
  UINT32 dwDisableVerify;
  UINT32 dwVerifyErrorRetry;
  UINT32 dwSmiErrorRetryDelay;
  UINT32 dwSmiErrorRetry;
  bool bDisableSecureCapsuleFlash;
  // [FactoryCopy]
  bool bFactoryCopyRestore;
  // [SecurityFlashFactoryUpdate]
  bool bUpdateNvStorage;
  bool bUpdateFactoryCopy;
  // [EngineeringErrorDisable]
  bool bSkipSecureBootProtectionCheck;
  // [SecureUpdate]
  bool bViaEsp;
  // [AutoWakeup]
  bool bAutoWakeup;
  UINT32 dwAutoWakeupInterval;
};

extern INI_SETTING g_sIniSetting;

// Sets the built-in defaults.
void InitialIniSettings();

// Lays the stored settings text over the record.
void LoadIniSettings();

// Whether [Region] asks for any region, whatever the firmware's filter lets through.
bool DoSettingsSelectRegion();
