#include "driver/update/dispatch.h"

#include "driver/core/console.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/flash_part.h"
#include "driver/firmware/flash_transfer.h"
#include "driver/firmware/notify.h"
#include "driver/firmware/secure_flash.h"
#include "driver/firmware/smi.h"
#include "driver/package/markers.h"
#include "driver/settings/ini_text.h"
#include "driver/update/after_flash.h"
#include "driver/update/block_write.h"
#include "driver/update/firmware_install.h"
#include "driver/update/me_update.h"
#include "driver/update/pfat_update.h"
#include "platform/print.h"

namespace {

bool UserConsents() {
  Print(u"\r\n                Dangerous! Do you want to flash BIOS? (Y/N)\r\n");
  if (WaitForLetter(u'y')) return true;
  Print(u"\r\n                Exit by user.\r\n");
  return false;
}

void NotifyAfterFlash(FlashResult result) {
  if (!SMI_OemOdmCustom2(FlashPhase::kAfter, result)) LogDetail(u"SMI_OemOdmCustom2 after flash fail\n");
}

bool FlashByCapsule(Trace& trace, ByteView file) {
  if (!FindCapsuleVolume() || !ProcUpdOemME_extern()) return trace.Mute(false);
  const auto action = SMI_SecureCapsuleFlash(file);
  if (!action) {
    Print(u"The BIOS image to be updated is invalid or\r\nonboard BIOS does not support Secure Flash.\r\n");
    return trace.Fail(u"Invalid image, can't run secure flash");
  }
  if (!SetCapsule_viaESP(file)) return trace.Mute(Refuse(u"The capsule file could not be stored."));
  SetStatusFromFirmware(*action);
  return trace.Leave(u"Secure update OK", true);
}

bool IsFitForPfat(const PfatImage& image) {
  if (image.kind == PfatKind::kPlain) {
    Print(u"Error : It only supports to flash signed PFAT image on current platform.\r\n"
          u"The image to be updated is not a PFAT image.\r\n");
    return false;
  }
  if (image.valid) return PlanPfatFlash(image);
  Print(u"Error : PFAT image NOT valid.\r\n");
  return false;
}

// The outside utility rewrites the ME, so every refusal that needs no write comes before it.
bool FlashByBlocks(ByteView file, std::optional<UINT8> known_support) {
  PfatImage image = IsPfatImage(file);
  if (image.kind == PfatKind::kUnsigned) {
    Print(u"Error: PFAT is not signed\n");
    return false;
  }
  image.valid = image.valid && DoPfatBlocksFitFlash(image);

  const UINT8 support = known_support ? *known_support : QueryPfatSupport();
  const bool pfat_on = support != ULVIS_FUN_NOT_SUPPORTED;
  LogDetail(u"\r\n PFAT mode \r\n------------+--------\r\n   supports |  0x%x\r\n\r\n", support);
  LogDetail(u"iPfatImage - %d, bPfatValid - %d, bPfatEnable - %d\n", static_cast<INT32>(image.kind),
            image.valid, pfat_on);
  if (pfat_on ? !IsFitForPfat(image) : !PlanNormalFlash()) return false;
  if (!ProcUpdOemME_extern()) return false;

  const bool written = pfat_on ? FlashPfatImage(image) : RunNormalFlash();
  NotifyAfterFlash(written ? FlashResult::kWritten : FlashResult::kNotWritten);
  return written;
}

bool ChooseWayAndFlash(Trace& trace, ByteView file, std::optional<UINT8> pfat_support) {
  if (g_SecurePlatform) return FlashByCapsule(trace, file);
  if (g_bOemSecurePlatform) {
    LogDetail(u"OEM secure flash mode.\n");
    const OemOutcome outcome = RunOemSecureFlash(file);
    if (outcome != OemOutcome::kToolMayFlash) {
      // Firmware expects this result also after it has installed the image.
      NotifyAfterFlash(FlashResult::kNotWritten);
      return outcome == OemOutcome::kInstalled ? trace.Leave(u"OEM secure flash OK", true)
                                               : trace.Fail(u"Validation fail, not continue to flash.");
    }
    LogDetail(u"Validation fail, continue to flash.\n");
  }
  return FlashByBlocks(file, pfat_support) || trace.Mute(false);
}

// The firmware's own ways install whole images, so a partial update can only be the tool's own write.
// `pfat_support` receives the answer to the PFAT query when it was asked.
bool IsPartialWayOpen(std::optional<UINT8>& pfat_support) {
  if (!g_SecurePlatform && !g_bOemSecurePlatform) {
    pfat_support = QueryPfatSupport();
    if (*pfat_support == ULVIS_FUN_NOT_SUPPORTED) return true;
  }
  return Refuse(u"This platform installs whole images only: no partial update.");
}

}  // namespace

bool FlashROM(ByteView file) {
  Trace trace(u"FlashROM");
  // Unless the tool checks the model itself, the firmware is to judge the image.
  if (g_sFunctionalSwitch.CheckModelName != 1 && !FuncUlvis_1Bh(g_dwRomSize)) return trace.Mute(false);
  if (g_sFunctionalSwitch.Confirm != 0 && !UserConsents()) return trace.Fail(u"Exit by user");
  if (g_SecurePlatform && !g_IsSecureBios) {
    PrintText(GetMessageString("MessageStringA00",
                               u"It only supports to flash secure BIOS on current platform.\n"
                               u"The image to be updated is not a secure BIOS.\r\n")
                  .View());
    return trace.Fail(u"Flash normal BIOS on secure platform.");
  }
  std::optional<UINT8> pfat_support;
  if (IsPartialUpdate() && !IsPartialWayOpen(pfat_support)) {
    return trace.Fail(u"Partial update on a whole-image way");
  }
  if (!SMI_OemOdmCustom2(FlashPhase::kBefore, FlashResult::kNone)) {
    return trace.Fail(u"SMI_OemOdmCustom2 before flash fail");
  }
  return ChooseWayAndFlash(trace, file, pfat_support);
}
