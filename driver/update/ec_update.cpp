#include "driver/update/ec_update.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/ec_transfer.h"
#include "driver/firmware/notify.h"
#include "driver/firmware/platform_status.h"
#include "driver/firmware/secure_flash.h"
#include "driver/package/shell_image.h"
#include "driver/settings/ini_settings.h"
#include "platform/print.h"
#include "platform/services.h"

namespace {

constexpr const CHAR16* kTooBig = u"EC size too big. bigger then 2M.";
constexpr const CHAR16* kWriteFailed = u"EC write fail";
constexpr UINTN kPauseAfterEc = 1'000'000;

void PrintStart() { Print(u"\r\n                           Start EC Update "); }

// A loaded image's size was settled before the firmware write; an older firmware is asked again now.
bool IsSizeAccepted(bool from_file) {
  return (!from_file && g_sFunctionalSwitch.ULVISVersion >= kUlvisWithEarlyChecks) ||
         FuncUlvis_21h(g_dwEcSize);
}

bool SendWhole() { return FuncUlvis_20h(0, g_dwEcSize, true); }

// A newer firmware takes full pieces, the last one marked. An older one takes a short last piece, and
// then a closing call of the same size.
bool SendPieces() {
  const bool marks_last = g_sFunctionalSwitch.ULVISVersion >= kUlvisWithLastEcPiece;
  const UINT8 count = (g_dwEcSize + kEcPieceSize - 1) / kEcPieceSize;
  UINT32 size = kEcPieceSize;
  for (UINT8 index = 0; index < count; ++index) {
    if (!marks_last) size = std::min(g_dwEcSize - index * kEcPieceSize, kEcPieceSize);
    if (!FuncUlvis_20h(index, size, marks_last && index + 1 == count)) return false;
  }
  return marks_last || FuncUlvis_20h(count, size, true);
}

bool UpdateInPieces(Trace& trace) {
  FuncUlvis_1Fh(kBeforeEcWrite);
  PrintStart();
  if (!SendPieces()) return trace.Fail(kWriteFailed);
  Print(u"\r                           Updating EC complete.\n");
  return true;
}

bool FlashEc() {
  Trace trace(u"FlashEc");
  return UpdateInPieces(trace);
}

bool FlashEcWithoutProcess() {
  Trace trace(u"FlashEcWithoutProcess");
  FuncUlvis_1Fh(kBeforeEcWrite);
  PrintStart();
  return SendWhole() || trace.Fail(kWriteFailed);
}

}  // namespace

bool CheckEcOnlyUpdate() {
  return !IsEcOnlyUpdateCleared() || Refuse(u"An EC-only update cannot take a secure firmware image.");
}

bool EcForceFlash(ByteView file) {
  Trace trace(u"EcForceFlash");
  const bool from_file = g_sFunctionalSwitch.UpdateEc == 1;
  if (from_file && !StoreEcImage(file)) return trace.Fail(kTooBig);
  if (!IsSizeAccepted(from_file)) {
    Print(u"Check EC size fail. (ULVIS 21h)");
    return trace.Fail(u"");
  }
  PrintStart();
  FuncUlvis_1Fh(kBeforeEcWrite);
  return SendWhole() || trace.Fail(kWriteFailed);
}

bool EcForceFlashWithPercentage(ByteView file) {
  Trace trace(u"EcForceFlashWithPercentage");
  const bool from_file = g_sFunctionalSwitch.UpdateEcWithPercentage == 1;
  if (from_file && !StoreEcImage(file)) return trace.Fail(kTooBig);
  return IsSizeAccepted(from_file) ? UpdateInPieces(trace) : trace.Fail(u"");
}

bool FunctionsAfterFlash() {
  Trace trace(u"FunctionsAfterFlash");
  const bool packaged = IsEcImagePresent() && !g_SecurePlatform;
  const bool in_pieces =
      g_sFunctionalSwitch.UpdateEcWithBiosAndPercentage != 0 || (packaged && g_sIniSetting.bEcProgressBar);
  const bool whole = g_sFunctionalSwitch.UpdateEcWithBios != 0 || (packaged && !g_sIniSetting.bEcProgressBar);
  if ((in_pieces && !EcForceFlashWithPercentage({})) || (whole && !EcForceFlash({}))) {
    return trace.Fail(u"Update EC fail");
  }
  return true;
}

bool FunctionsAfterFlash_S() {
  Trace trace(u"FunctionsAfterFlash_S");
  if (g_dwEcSize == 0) return true;
  if (g_sIniSetting.bEcProgressBar) {
    if (!FlashEc()) return trace.Fail(u"Update EC fail");
  } else if (!FlashEcWithoutProcess()) {
    return trace.Fail(u"Update EC fail with process");
  }
  gBS->Stall(kPauseAfterEc);
  return true;
}
