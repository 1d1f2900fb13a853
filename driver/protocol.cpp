#include "driver/protocol.h"

#include "driver/core/console.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/platform_info.h"
#include "driver/firmware/platform_status.h"
#include "driver/name_table.h"
#include "driver/package/carried.h"
#include "driver/package/identity.h"
#include "driver/package/markers.h"
#include "driver/package/multi_image.h"
#include "driver/package/records.h"
#include "driver/settings/ini_settings.h"
#include "driver/settings/sources.h"
#include "driver/update/after_flash.h"
#include "driver/update/block_write.h"
#include "driver/update/me_update.h"
#include "driver/update/power.h"
#include "driver/update/readiness.h"
#include "driver/update/secure_road.h"
#include "driver/update/shell_road.h"

namespace {

UINT32 g_dwErrorCode;

bool ProtoInitialSmi() { return !RefuseDuringRoad(u"ProtoInitialSmi") && InitialSmi(); }

EFI_STATUS LoadSettings(CHAR8* text, UINT32* size) {
  if (RefuseDuringRoad(u"LoadSettings")) return EFI_UNSUPPORTED;
  // The firmware's answer was to the settings before these.
  ForgetReadiness();
  LoadSettingsText(text, size);
  ProcessMultiFd();
  return EFI_SUCCESS;
}

void InitAndGetFunctionalSwitch(FUNCTIONAL_SWITCH* to, BOOLEAN force) {
  if (RefuseDuringRoad(u"InitAndGetFunctionalSwitch")) return;
  InitialFunctionalSwitch(force != 0);
  CopyFunctionalSwitch(to, &g_sFunctionalSwitch);
}

void SetFunctionalSwitch(const FUNCTIONAL_SWITCH* from) {
  if (RefuseDuringRoad(u"SetFunctionalSwitch")) return;
  const Trace trace(u"SetFunctionalSwitch");
  TakeFunctionalSwitch(from);
  DumpFunctionalSwitch();
}

void GetFunctionalSwitch(FUNCTIONAL_SWITCH* to) {
  const Trace trace(u"GetFunctionalSwitch");
  CopyFunctionalSwitch(to, &g_sFunctionalSwitch);
}

// A switch setter too: a secure image clears the four EC switches.
bool ProtoIsSecureImageCheck(const UINT8* image, UINT32 size) {
  return !RefuseDuringRoad(u"ProtoIsSecureImageCheck") && IsSecureImageCheck(image, size);
}

void SetErrorCode(UINT32 code) { g_dwErrorCode = code; }
UINT64 GetErrorCode() { return g_dwErrorCode != 0 ? g_dwErrorCode | 0x80000000 : 0; }

CHAR16* AcWarning(const IniValue& key) {
  return CenterTextLines(GetMessageString(key.View(), u"Please do not remove the AC power!").View());
}

CHAR16* GetSecurityAcWarning() { return AcWarning(g_sIniSetting.szSecurityAcWarning); }
CHAR16* GetLauncherAcWarning() { return AcWarning(g_sIniSetting.szLauncherAcWarning); }

}  // namespace

void ForgetErrorCode() { g_dwErrorCode = 0; }

constinit const DRIVER_PROTOCOL mDriverProtocol = {
    .ProtoInitialSmi = ProtoInitialSmi,
    .ProtoRunShellUpdate = ProtoRunShellUpdate,
    .GetImagePlatformInfo = GetImagePlatformInfo,
    .SetProgressCallback = SetProgressCallback,
    .LoadSettings = LoadSettings,
    .RunSecureUpdate = RunSecureUpdate,
    .GetPackedBiosImage = GetPackedBiosImage,
    .GetPackedIniImage = GetPackedIniImage,
    .GetPackedEcImage = GetPackedEcImage,
    .HasPackedEcImage = HasPackedEcImage,
    .CallFuncUlvis21h = CallFuncUlvis21h,
    .InitAndGetFunctionalSwitch = InitAndGetFunctionalSwitch,
    .SetFunctionalSwitch = SetFunctionalSwitch,
    .GetImageDriverVersion = GetImageDriverVersion,
    .GetFunctionalSwitch = GetFunctionalSwitch,
    .ProtoIsSecureImageCheck = ProtoIsSecureImageCheck,
    .ProtoLoadPackageFD = LoadPackageFD,
    .SetErrorCode = SetErrorCode,
    .GetErrorCode = GetErrorCode,
    .GetSecurityAcWarning = GetSecurityAcWarning,
    .GetLauncherAcWarning = GetLauncherAcWarning,
    .CheckPwrStatus = CheckPwrStatus,
    .GetCurrentBiosInfo = GetCurrentBiosInfo,
    .GetOemVendorId = GetOemVendorId,
    .PauseAfterFlash = PauseAfterFlash,
    .SetShellExecuteCallback = SetShellExecuteCallback,
    .GetFunctionByName = GetFunctionByName,
};
