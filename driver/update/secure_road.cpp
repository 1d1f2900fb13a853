#include "driver/update/secure_road.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/finish.h"
#include "driver/firmware/flash_transfer.h"
#include "driver/firmware/notify.h"
#include "driver/firmware/platform_status.h"
#include "driver/firmware/smi.h"
#include "driver/firmware/verdicts.h"
#include "driver/package/identity.h"
#include "driver/package/secure_image.h"
#include "driver/settings/ini_settings.h"
#include "driver/update/after_flash.h"
#include "driver/update/block_write.h"
#include "driver/update/ec_update.h"
#include "driver/update/partial_range.h"
#include "driver/update/preparation.h"
#include "driver/update/readiness.h"
#include "driver/update/road_end.h"
#include "platform/services.h"

namespace {

constexpr UINTN kSettleAfterWrite = 2'000'000;
constexpr UINTN kClosingDelay = 50;

// This road never runs the outside utility, so it would leave the ME old and still report success.
bool CheckNoExternalMe() {
  if (g_sFunctionalSwitch.UpdateOemMe != 1 && g_sIniSetting.szMeFileName.Empty()) return true;
  return Refuse(u"This update cannot run the ME update that [UpdateOEMME] asks for.");
}

// 44h must be asked about this image, not about one that a front end showed earlier.
bool TakeNewImageInfo(ByteView bios) {
  if (TakeImagePlatformInfo(bios)) return true;
  return !g_sIniSetting.bCommonFlash || Refuse(u"The new image's model and version cannot be read for 44h.");
}

UINT8 CompletionState() { return IsPartialUpdate() ? kFlashPartial : kFlashEntire; }

bool WriteImage() { return IsPartialUpdate() ? UpdateProcFsa() : UpdateProcRomTbl(); }

bool RestoreFactoryCopy() {
  if (SMI_FactoryCopyRestore()) return true;
  Print(u"Flash process will be terminated!\r\nRestoring factory copy failed.\r\n"
        u"It may cause by onboard BIOS doesn't support the ULVIS interface of factory copy restore.\r\n"
        u"Please contact OEM BIOS engineer to add the feature.\r\n\r\n"
        u"Press any key to end flash process.\r\n");
  WaitAnyKey();
  return false;
}

// 49h comes after the whole image was written.
bool CheckFactoryCopyRetries() {
  return g_sFunctionalSwitch.RestoreFactoryCopy == 0 ||
         CheckAttemptsUnder(Retry::kCounted, u"The factory copy would not be restored");
}

bool FlashROM_S() {
  Trace trace(u"FlashROM_S");
  const FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  if (IsPartialUpdate() && !PlaceRangeOfImage()) return trace.Mute(false);
  if (!FuncUlvis_1Bh(g_dwRomSize)) return trace.Mute(false);
  if (!SMI_OemOdmCustom2(FlashPhase::kBefore, FlashResult::kNone)) {
    LogDetail(u"ERROR: SMI_OemOdmCustom2 (0x01)\n");
    return trace.Mute(false);
  }
  if (!PlanOwnWrite() || !WriteImage()) {
    SMI_OemOdmCustom2(FlashPhase::kAfter, FlashResult::kNotWritten);
    LogDetail(u"Write block failed.");
    return trace.Mute(false);
  }
  gBS->Stall(kSettleAfterWrite);
  SMI_OemOdmCustom2(FlashPhase::kAfter, FlashResult::kWritten);
  if (s.RestoreFactoryCopy != 0 && !RestoreFactoryCopy()) return trace.Mute(false);
  if ((s.Reboot == 0 && s.Shutdown == 0) || s.Shutdown == 1) gBS->Stall(kClosingDelay);
  return true;
}

// The refusals that leave the start, and the switches, as the road found them.
bool CheckSecureRequest(Trace& trace, ByteView bios) {
  if (!CheckDriverIsReady()) return trace.Fail(u"Driver not ready");
  if (!CheckFactoryCopyRetries()) return trace.Fail(u"No 49h attempt");
  if (!CheckEcOnlyUpdate()) return trace.Fail(u"EC-only update of a secure image");
  if (!CheckNoExternalMe()) return trace.Fail(u"External ME update");
  if (IsPartialUpdate() && !CheckPartialRequest()) return trace.Fail(u"Bad partial update");
  if (!TakeNewImageInfo(bios)) return trace.Fail(u"Get new image info fail");
  // An earlier answer was about another image, or about none.
  ForgetReadiness();
  return InitialSmi() || trace.Fail(u"SMI init fail");
}

// Every refusal up to the prepared image, in order; past the request, the road has taken the start. What the
// flash step may still refuse is a partial range, by its placement and its target, and the firmware's
// answers.
bool CheckSecureRoad(Trace& trace, ByteView bios, ByteView ec) {
  if (!CheckSecureRequest(trace, bios)) return false;
  NoteRoadRunning();
  DisableAllCheck();
  if (!LoadImage_S(bios, ec)) return trace.Fail(u"Load image fail");
  if (!GetNewBiosImage_S(g_SecureImageBuffer)) return trace.Fail(u"Get new BIOS image fail");
  return PreparedImageHasVersionTable() || trace.Fail(u"Get new image info fail");
}

bool RunRoad(ByteView bios, ByteView ec) {
  Trace trace(u"RunSecureUpdate");
  if (!CheckSecureRoad(trace, bios, ec)) return false;
  if (!FlashROM_S()) return trace.Fail(u"Update BIOS fail");
  if (GetPlatformStatus_10h().VendorID == kVendorDovrin) {
    // Dovrin's firmware hears of the finished write before the EC's turn.
    SetStatus_16h(0, kActionNothing, CompletionState());
    Ulvis_16h();
  }
  if (!FinishAfterWrite(trace, FunctionsAfterFlash_S, u"Function after flash fail")) return false;
  SetStatus_16h(kKeep, kKeep, CompletionState());
  return true;
}

}  // namespace

EFI_STATUS RunSecureUpdate(const UINT8* bios, UINT32 bios_size, const UINT8* ec, UINT32 ec_size) {
  if (RefuseDuringRoad(u"RunSecureUpdate")) return EFI_UNSUPPORTED;
  if (ec == nullptr && ec_size != 0) return EFI_UNSUPPORTED;
  const bool updated = RunRoad(ViewOf(bios, bios_size), ViewOf(ec, ec_size));
  return EndRoad(updated) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
