#include "driver/update/power.h"

#include "driver/core/console.h"
#include "driver/core/log.h"
#include "driver/firmware/platform_status.h"
#include "driver/settings/ini_settings.h"
#include "driver/settings/options.h"
#include "driver/settings/sources.h"
#include "driver/update/readiness.h"
#include "include/driver_protocol.h"

namespace {

enum class Power { kGood, kNoAdapter, kNoBattery, kLowBattery };

bool GetAcCheckEnable() {
  if (CmdAC) {
    LogBox(u"Check AC |disable| (-ac)");
    return false;
  }
  if (!CmdACB && g_sIniSetting.dwAcFlag != 1) return false;
  LogBox(u"Check AC %a", CmdACB ? "|ebable| (-acb)" : "|enable| (ini)");
  return true;
}

bool GetDcCheckEnable() {
  const auto because = [](const CHAR8* reason) {
    LogBox(u"Check DC |enable| (%a)", reason);
    return true;
  };
  if (g_wOemVendorId == kVendorPellix && GetAcCheckEnable()) return because("Pellix");
  if (CmdAB) return because("-ab");
  if (CmdACB) return because("-acb");
  return g_sIniSetting.dwBatteryCheck == 1 && because("ini");
}

UINT8 GetBatteryBound() {
  const auto bound = static_cast<UINT8>(g_sIniSetting.dwBatteryBound);
  return bound != 0xFF ? bound : GetPlatformStatus_10h().Bound;
}

Power GetPowerCheckStatus() {
  const bool test_adapter = GetAcCheckEnable();
  const bool test_battery = GetDcCheckEnable();
  const PLATFORM_STATUS& status = GetPlatformStatus_10h();
  if (test_adapter && status.Ac == 0) return Power::kNoAdapter;
  if (test_battery && status.Dc == kNoBattery) return Power::kNoBattery;
  if (test_battery && status.Dc < GetBatteryBound()) return Power::kLowBattery;
  return Power::kGood;
}

bool CheckPwrStatus_Varn() {
  if (CmdForceit) {
    LogDetail(u"skip AC/DC check (Varn)\r\n");
    return true;
  }
  const Power power = GetPowerCheckStatus();
  if (power == Power::kGood) return true;
  const CHAR8* complaint = "An External power adapter must be connected.";
  if (power == Power::kNoBattery) complaint = "Battery must be installed.";
  if (power == Power::kLowBattery) complaint = "Battery capacity too low.";
  ShowErrorBox(u"#===================================== ERROR ==================================#"
               u"# %-76a #"
               u"#                                                                              #"
               u"# Rom update not performed.                                                    #"
               u"# press any key to exit.                                                       #"
               u"#==============================================================================#",
               complaint);
  return false;
}

bool CheckPwrStatus_Kemlar() {
  if (GetPowerCheckStatus() == Power::kGood) return true;
  ShowErrorBox(u"                                                                                "
               u"#==================================== ERROR ===================================#"
               u"#                                                                              #"
               u"#                         System must plug-in AC cord                          #"
               u"#                and DC capacity should over %3d%% during flash BIOS            #"
               u"#                                                                              #"
               u"#==============================================================================#",
               GetBatteryBound());
  return false;
}

Format FormalRows(Power power) {
  if (power == Power::kNoAdapter) {
    return u"#                           Warning: No AC Connected                           #"
           u"# This process requires AC power to avoid an accidental power-off during an    #"
           u"# update.                                                                      #";
  }
  if (power == Power::kNoBattery) {
    return u"#                        Warning: No Battery Connected                         #"
           u"# This process requires a charged battery to avoid an accidental power-off     #"
           u"# during an update.                                                            #";
  }
  return u"#                           Warning: Battery Too Low                           #"
         u"# This process requires a %3d%% full battery to avoid an accidental power-off   #"
         u"# during an update.                                                            #";
}

bool CheckPwrStatus_Formal() {
  const Power power = GetPowerCheckStatus();
  if (power == Power::kGood) return true;
  ShowErrorBox(u"                                                                                "
               u"#==============================================================================#"
               u"%s"
               u"#==============================================================================#",
               Text16<256>::Formatted(FormalRows(power), GetBatteryBound()).View());
  return false;
}

bool CheckPowerAsTheMakerWants() {
  Trace trace(u"CheckPwrStatus");
  // Before a start there is no power state from the firmware, and no settings that say what to test.
  if (!CheckDriverIsStarted()) return trace.Fail(u"Driver not started");
  switch (g_wOemVendorId) {
    case kVendorVarn: return trace.Leave(u"Varn", CheckPwrStatus_Varn());
    case kVendorKemlar: return trace.Leave(u"Kemlar", CheckPwrStatus_Kemlar());
    default: return trace.Leave(u"formal", CheckPwrStatus_Formal());
  }
}

}  // namespace

bool CheckPwrStatus() {
  if (CheckPowerAsTheMakerWants()) return true;
  // Once the power is right, the next run repeats what the settings variable asks.
  ExplainSettingsVariable();
  return false;
}
