#include "driver/update/after_flash.h"

#include "driver/core/console.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/firmware/notify.h"
#include "driver/firmware/verdicts.h"
#include "driver/settings/ini_settings.h"
#include "driver/settings/options.h"
#include "driver/settings/sources.h"
#include "driver/update/common_flash.h"

namespace {

UINT8 ApplyActionOptions(UINT8 action) {
  if (CmdN) return kActionNothing;
  if (CmdS) return kActionShutdown;
  return CmdR ? kActionReboot : action;
}

UINT8 GetAfterFlashAction(UINT8 firmware_action) {
  return ApplyActionOptions(ActionFromSecureCode(firmware_action, kActionReboot));
}

void DeriveParameters(FinishParameters& p) {
  p.AfterFlashAction = ApplyActionOptions(static_cast<UINT8>(g_sIniSetting.dwFlashCompleteAction));
  if (CmdR) LogDetail(u"Set 16h |-r|\r\n");
  if (CmdS) LogDetail(u"Set 16h |-s|\r\n");
  if (CmdN) LogDetail(u"Set 16h |-n|\r\n");
  if (CmdC) {
    LogDetail(u"Set 16h |-c|\r\n");
    p.ClearCmos = 1;
  }
  if (!g_bCommonFlashCalled || !g_bCommonFlashAllowed) return;
  if (g_wCommonFlashAction == 1) p.AfterFlashAction = kActionNothing;
  // Code 3 shuts down as well; firmware in the field may count on that.
  if (g_wCommonFlashAction == 2 || g_wCommonFlashAction == 3) p.AfterFlashAction = kActionShutdown;
  LogDetail(u"Common Flash |%d|\r\n", p.AfterFlashAction);
}

}  // namespace

void SetStatus_16h(UINT8 clear_cmos, UINT8 action, UINT8 complete) {
  LogFinishParameters(u"SetStatus_16h", clear_cmos, action, complete);
  if (DriverLife() == Life::kRoadFailed) {
    LogDetail(u"SetStatus_16h |ignored| (a write failed)\r\n");
    return;
  }
  FinishParameters p = FinishParametersSet();
  DeriveParameters(p);
  if (clear_cmos != kKeep) {
    p.ClearCmos = clear_cmos;
    LogBox(u"Set 16h |CMOS| (%d)", clear_cmos);
  }
  if (action != kKeep) {
    p.AfterFlashAction = action;
    LogBox(u"Set 16h |Action| %d/%s", action, AfterFlashActionName(action));
  }
  if (complete != kKeep) {
    p.FlashCompleteState = complete;
    LogBox(u"Set 16h |Complete| (%d)", complete);
  }
  SetFinishParameters(p);
}

void SetStatusFromFirmware(UINT8 firmware_action) {
  SetStatus_16h(0, GetAfterFlashAction(firmware_action), kFlashHalted);
}

void ExplainFailedUpdate() {
  ExplainSettingsVariable();
  if (DriverLife() != Life::kRoadFailed) return;
  Print(u"The flash may be half written. Do not turn the machine off or reset it.\n"
        u"Run the tool again: it skips the blocks that are right and writes the rest.\n");
  if (g_DbgLogEnabled) Print(u"First copy the log elsewhere (cp in the shell): the next run replaces it.\n");
}

void PauseAfterFlash() {
  if (!g_sIniSetting.bPause) return;
  PrintLongText(
      u"\n                           %s ",
      GetMessageString(g_sIniSetting.szPauseWarning.View(), u"Press any key to continue... ").View());
  WaitAnyKey();
}
