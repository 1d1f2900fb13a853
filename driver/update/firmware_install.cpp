#include "driver/update/firmware_install.h"

#include "driver/core/console.h"
#include "driver/core/files.h"
#include "driver/core/log.h"
#include "driver/core/volume.h"
#include "driver/firmware/secure_flash.h"
#include "driver/settings/ini_settings.h"
#include "driver/update/after_flash.h"
#include "platform/print.h"
#include "platform/services.h"

namespace {

constexpr const CHAR16* kCapsuleParent = u"\\EFI";
constexpr const CHAR16* kCapsuleDirectory = u"\\EFI\\Quenra";
constexpr const CHAR16* kCapsuleFile = u"krovale.bin";
constexpr UINTN kPauseAfterInstall = 200;

// `action` receives the code of the action that the firmware asks for.
OemOutcome VerifyAndInstall(ByteView file, UINT8& action) {
  Trace trace(u"RunOemSecureFlash");
  const auto fail = [&trace](const CHAR16* line, const CHAR16* exit) {
    PrintText(line);
    return trace.LeaveAs(exit, OemOutcome::kFailed);
  };
  constexpr const CHAR16* kCallFailed = u"Some error occur during calling secure flash interface.\r\n";

  const auto verdict = SMI_OemSecureFlash(file, OemPhase::kVerify);
  if (!verdict) return fail(kCallFailed, u"RunSecureCapsuleFlash (Can't run secure flash)");
  if (!verdict->ImageValid) {
    fail(u"ROM file digital signature failed authentication.\r\n",
         u"RunSecureCapsuleFlash (Invalid image, can't run secure flash)");
    return verdict->ContinueAllowed ? OemOutcome::kToolMayFlash : OemOutcome::kFailed;
  }
  Print(u"Update will take several minutes. Please wait...\r\n");
  const auto result = SMI_OemSecureFlash(file, OemPhase::kUpdate);
  if (!result) return fail(kCallFailed, u"RunSecureCapsuleFlash (Call secure flash interface failed)");
  if (!result->UpdateDone) {
    return fail(u"Secure update failed!\r\n", u"RunSecureCapsuleFlash (Secure flash result failed)");
  }
  Print(u"\r\n                        Flash complete!\r\n");
  gBS->Stall(kPauseAfterInstall);
  action = result->Action;
  return OemOutcome::kInstalled;
}

// Runs `step` in the capsule's directory on the SATA or USB volume, and comes back to the working volume.
// Nothing may be logged in `step`, or the log would land beside the capsule.
template <class Step>
bool OnCapsuleVolume(Step step) {
  if (!OpenSataUsbVolume()) return false;
  const auto working_directory = g_wszShellCurDir;
  // Not through the slot, which a running road refuses.
  g_wszShellCurDir = Text16<128>::From(kCapsuleDirectory);
  const bool done = step();
  CloseRootDirectory();
  g_wszShellCurDir = working_directory;
  return done;
}

}  // namespace

OemOutcome RunOemSecureFlash(ByteView file) {
  UINT8 action = 0;
  const OemOutcome outcome = VerifyAndInstall(file, action);
  if (outcome == OemOutcome::kInstalled) SetStatusFromFirmware(action);
  return outcome;
}

bool SetCapsule_viaESP(ByteView capsule) {
  if (!g_sIniSetting.bViaEsp) return true;
  LogBox(u"SetCapsule_viaESP() |enable|");
  return OnCapsuleVolume([capsule] {
    return CreateDirectory(kCapsuleParent) && CreateDirectory(kCapsuleDirectory) &&
           ReplaceFile(kCapsuleFile, capsule);
  });
}

bool FindCapsuleVolume() {
  if (!g_sIniSetting.bViaEsp) return true;
  bool found = false;
  const bool ready = OnCapsuleVolume([&found] {
    found = true;
    return HasTemporaryName(kCapsuleFile);
  });
  return ready || (!found && Refuse(u"There is no SATA or USB volume for the capsule file."));
}
