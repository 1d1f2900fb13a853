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
#include "driver/update/partial_range.h"
#include "driver/update/pfat_update.h"
#include "platform/print.h"

namespace {

// One FlashROM call: the input as it was given, and the firmware's PFAT answer once it has been asked,
// which it is at most once. A query that made no attempt has no answer.
struct Dispatch {
  ByteView file;
  std::optional<std::optional<UINT8>> pfat_support;
};

// Nothing, with a line for the user, when the query made no attempt: then nothing is known of the way.
std::optional<UINT8> PfatSupport(Dispatch& dispatch) {
  if (!dispatch.pfat_support) dispatch.pfat_support = QueryPfatSupport();
  if (!*dispatch.pfat_support) Refuse(u"The firmware could not be asked whether it takes PFAT updates.");
  return *dispatch.pfat_support;
}

enum class WayKind { kCapsule, kPfat, kBlocks };

// A way that has passed every refusal that needs no write.
struct Way {
  WayKind kind;
  PfatImage pfat;
};

bool UserConsents() {
  Print(u"\r\n                Dangerous! Do you want to flash BIOS? (Y/N)\r\n");
  if (WaitForLetter(u'y')) return true;
  Print(u"\r\n                Exit by user.\r\n");
  return false;
}

void NotifyAfterFlash(FlashResult result) {
  if (!SMI_OemOdmCustom2(FlashPhase::kAfter, result)) LogDetail(u"SMI_OemOdmCustom2 after flash fail\n");
}

// The firmware's own ways install whole images, so a partial update can only be the tool's own write.
bool IsPartialWayOpen(Dispatch& dispatch) {
  if (!g_SecurePlatform && !g_bOemSecurePlatform) {
    const auto support = PfatSupport(dispatch);
    if (!support) return false;
    if (*support == ULVIS_FUN_NOT_SUPPORTED) return true;
  }
  return Refuse(u"This platform installs whole images only: no partial update.");
}

// What is refused before the firmware hears that a flash begins.
bool CheckBeforeFlash(Trace& trace, Dispatch& dispatch) {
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
  return !IsPartialUpdate() || IsPartialWayOpen(dispatch) ||
         trace.Fail(u"Partial update on a whole-image way");
}

// The firmware judges the file first, and may install it itself: then the road ends here.
std::optional<bool> InstallByOemSecureFlash(Trace& trace, ByteView file) {
  if (g_SecurePlatform || !g_bOemSecurePlatform) return std::nullopt;
  LogDetail(u"OEM secure flash mode.\n");
  const OemOutcome outcome = RunOemSecureFlash(file);
  if (outcome == OemOutcome::kToolMayFlash) {
    LogDetail(u"Validation fail, continue to flash.\n");
    return std::nullopt;
  }
  // Firmware expects this result also after it has installed the image.
  NotifyAfterFlash(FlashResult::kNotWritten);
  return outcome == OemOutcome::kInstalled ? trace.Leave(u"OEM secure flash OK", true)
                                           : trace.Fail(u"Validation fail, not continue to flash.");
}

// Every refusal of the way that needs no write, in order. The outside utility rewrites the ME, so it runs
// only on a way that this returns.
std::optional<Way> CheckWay(Dispatch& dispatch) {
  if (g_SecurePlatform) return FindCapsuleVolume() ? std::optional(Way{WayKind::kCapsule, {}}) : std::nullopt;
  Way way{WayKind::kBlocks, IsPfatImage(dispatch.file)};
  const auto support = PfatSupport(dispatch);
  if (!support) return std::nullopt;
  if (*support != ULVIS_FUN_NOT_SUPPORTED) way.kind = WayKind::kPfat;
  LogDetail(u"\r\n PFAT mode \r\n------------+--------\r\n   supports |  0x%x\r\n\r\n", *support);
  LogDetail(u"iPfatImage - %d, bPfatValid - %d, bPfatEnable - %d\n", static_cast<INT32>(way.pfat.kind),
            IsPfatImageValid(way.pfat), way.kind == WayKind::kPfat);
  const bool pfat = way.kind == WayKind::kPfat;
  if (!CheckPfatImage(way.pfat, pfat) || !(pfat ? PlanPfatFlash(way.pfat) : PlanOwnWrite())) {
    return std::nullopt;
  }
  return way;
}

bool FlashByCapsule(Trace& trace, ByteView file) {
  const auto action = SMI_SecureCapsuleFlash(file);
  if (!action) {
    Print(u"The BIOS image to be updated is invalid or\r\nonboard BIOS does not support Secure Flash.\r\n");
    return trace.Fail(u"Invalid image, can't run secure flash");
  }
  if (!SetCapsule_viaESP(file)) return trace.Mute(Refuse(u"The capsule file could not be stored."));
  SetStatusFromFirmware(*action);
  return trace.Leave(u"Secure update OK", true);
}

bool FlashByBlocks(const Way& way) {
  const bool written = way.kind == WayKind::kPfat ? FlashPfatImage(way.pfat) : RunNormalFlash();
  NotifyAfterFlash(written ? FlashResult::kWritten : FlashResult::kNotWritten);
  return written;
}

}  // namespace

bool FlashROM(ByteView file) {
  Trace trace(u"FlashROM");
  Dispatch dispatch{file, std::nullopt};
  if (!CheckBeforeFlash(trace, dispatch)) return false;
  if (!SMI_OemOdmCustom2(FlashPhase::kBefore, FlashResult::kNone)) {
    return trace.Fail(u"SMI_OemOdmCustom2 before flash fail");
  }
  if (const auto installed = InstallByOemSecureFlash(trace, file)) return *installed;
  const auto way = CheckWay(dispatch);
  if (!way || !ProcUpdOemME_extern()) return trace.Mute(false);
  if (way->kind == WayKind::kCapsule) return FlashByCapsule(trace, file);
  return FlashByBlocks(*way) || trace.Mute(false);
}
