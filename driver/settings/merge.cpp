#include "driver/settings/merge.h"

namespace {

// The force flags that settings have set, as against those that a front end set in its own record.
std::array<bool, kFlashAreaTypes> mForcedBySettings;

void MergeForceFlags(FUNCTIONAL_SWITCH& to, const INI_SETTING& ini) {
  for (UINTN type = 0; type < kFlashAreaTypes; ++type) {
    if (ini.bForceFlashType[type]) {
      to.FlashArea[type] = mForcedBySettings[type] = true;
    } else if (mForcedBySettings[type]) {
      to.FlashArea[type] = mForcedBySettings[type] = false;
    }
  }
}

void MergeChecks(FUNCTIONAL_SWITCH& to, const FIRMWARE_SWITCH_DEFAULTS& firmware, const INI_SETTING& ini) {
  const UINT32 model_check = ini.dwPlatformCheckFlag;
  const UINT32 version_check = ini.dwBiosVersionCheckFlag;
  to.VerifyChecksum = firmware.VerifyChecksum;
  to.DisableSecureCapsuleFlash = ini.bDisableSecureCapsuleFlash;
  to.CheckModelName = model_check == 3 ? firmware.CheckModelName : model_check == 1 || model_check == 2;
  if (model_check == 2) to.MultiModelName = 1;
  to.CheckVersion = version_check == 2 ? firmware.CheckVersion : version_check == 1;
  to.ShowModelName = firmware.ShowModelName;
  to.ShowVersion = firmware.ShowVersion;
  to.AllowSameVersionUpdate = firmware.AllowSameVersionUpdate;
  to.VersionCheckByBios = ini.bCheckByBios;
  to.EnableVersionFormat = ini.bBiosVfEnable;
  to.CheckAc = ini.dwAcFlag == 1;
  to.CheckDc = ini.dwBatteryCheck == 1;
  to.SkipSecureBootProtectionCheck = ini.bSkipSecureBootProtectionCheck;
}

void MergeWhatIsWritten(FUNCTIONAL_SWITCH& to, const FIRMWARE_SWITCH_DEFAULTS& firmware,
                        const INI_SETTING& ini) {
  to.all = ini.bForceAll;
  MergeForceFlags(to, ini);
  to.alp = firmware.AllowAlp == 1 && ini.bAlp;
  to.Bios = ini.bRegionBios;
  to.GbE = ini.bRegionGbe;
  to.ME = ini.bRegionMe;
  to.DESC = ini.bRegionDesc;
  to.PlatformData = ini.bRegionPlatformData;
  to.UpdateFactoryCopy = ini.bUpdateFactoryCopy;
  to.UpdateNvStorage = ini.bUpdateNvStorage;
  to.EnableMultiFd = ini.dwMultiFdFlag == 1;
  to.UpdateOemMe = !ini.szMeFileName.Empty();
}

void MergeHowItIsWritten(FUNCTIONAL_SWITCH& to, const FIRMWARE_SWITCH_DEFAULTS& firmware,
                         const INI_SETTING& ini) {
  to.SMIErrorRetryCount = static_cast<UINT8>(ini.dwSmiErrorRetry);
  to.SMIErrorRetryDelay = ini.dwSmiErrorRetryDelay;
  to.VerifyErrorRetryCount = ini.dwVerifyErrorRetry;
  if (ini.dwDisableCompare == 1 || firmware.CompareBeforeWrite == 0) to.CompareBeforeWrite = 0;
  to.VerifyAfterWrite = ini.dwDisableVerify == 0;
  to.EnableLog = ini.dwLogFlag == 1;
  to.LogLevel = static_cast<UINT8>(ini.dwLogLevel);
  to.LogFileName.Set(ini.szLogFileName.View());
}

void MergeWhatFollows(FUNCTIONAL_SWITCH& to, const INI_SETTING& ini) {
  to.RestoreFactoryCopy = ini.bFactoryCopyRestore;
  to.Reboot = ini.dwFlashCompleteAction == 2;
  to.Shutdown = ini.dwFlashCompleteAction == 1;
  if (!ini.bFlashSecureBiosOverride) return;
  to.OverrideS3 = ini.dwOverrideAction == 0;
  to.OverrideReboot = ini.dwOverrideAction == 1;
  to.OverrideShutdown = ini.dwOverrideAction == 2;
  to.OverrideDoNothing = ini.dwOverrideAction == 3;
}

}  // namespace

void ApplyIniToFunctionalSwitch(FUNCTIONAL_SWITCH& to, const FIRMWARE_SWITCH_DEFAULTS& firmware,
                                const INI_SETTING& ini) {
  MergeChecks(to, firmware, ini);
  MergeWhatIsWritten(to, firmware, ini);
  MergeHowItIsWritten(to, firmware, ini);
  MergeWhatFollows(to, ini);
}
