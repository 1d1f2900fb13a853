#include "driver/update/readiness.h"

#include "driver/core/console.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/secure_flash.h"
#include "driver/firmware/smi.h"
#include "driver/package/markers.h"
#include "driver/settings/ini_settings.h"
#include "driver/settings/sources.h"
#include "driver/update/common_flash.h"

namespace {

bool g_bSmiInitialized;

}  // namespace

bool InitialSmi() {
  Trace trace(u"InitialSmi");
  if (g_bSmiInitialized) return trace.Leave(u"Already initialed", true);
  if (g_sIniSetting.bCommonFlash && !CommonFlashFeatureCheck()) {
    return trace.Fail(u"CommonFlashFeatureCheck fail");
  }
  if (g_sFunctionalSwitch.DisableSecureCapsuleFlash == 1 && g_IsSecureBios && !g_SecurePlatform) {
    PrintText(GetMessageString("MessageStringA01", u"Not allow to flash secure BIOS on current platform.\r\n")
                  .View());
    return trace.LeaveAs(u"Not allow to flash secure BIOS on current platform.\n", false);
  }
  g_bSmiInitialized = true;
  return true;
}

void ForgetReadiness() {
  g_bSmiInitialized = false;
  ForgetCommonFlashAnswer();
}

bool CheckDriverIsReady() {
  if (DriverLife() != Life::kStarted) return Refuse(u"The driver must be started before each update.");
  if (AreSettingsLost()) return Refuse(u"The settings could not be loaded.");
  // Every road calls the firmware under the standard rule, to write or to read back.
  return CheckAttemptsUnder(Retry::kStandard, u"No firmware call would be made");
}

bool CheckDriverIsStarted() { return IsDriverStarted() || Refuse(u"The driver has not started."); }
