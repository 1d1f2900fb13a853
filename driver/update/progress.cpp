#include "driver/update/progress.h"

#include "driver/settings/ini_settings.h"
#include "platform/hardware.h"
#include "platform/print.h"
#include "platform/services.h"

namespace {

constexpr UINTN kBarRow = 21;
constexpr UINT64 kFemtosecondsPerMs = 1'000'000'000'000;
constexpr std::u16string_view kBar =
    u"\r                                                                                ";

UINT32 g_dwTicksPerMs;
UINT64 g_qwStartTsc;
UINT8 mLastPercent = 0xEF;

UINT32 ElapsedMs() {
  return g_dwTicksPerMs != 0 ? (ReadTimeStampCounter() - g_qwStartTsc) / g_dwTicksPerMs : 0;
}

}  // namespace

void StartProgressTimer() {
  EFI_CPU_ARCH_PROTOCOL* cpu = nullptr;
  if (IsError(LocateProtocol(cpu))) return Print(u"Locate protocol failed\r\n");
  UINT64 value = 0;
  UINT64 period = 0;
  const bool known = !IsError(cpu->GetTimerValue(cpu, 0, &value, &period)) && period != 0;
  g_dwTicksPerMs = known ? kFemtosecondsPerMs / period : 0;
  g_qwStartTsc = ReadTimeStampCounter();
}

void ShowFlashProgress(UINT8 percent) {
  const UINTN width = g_sIniSetting.bElapse ? 68 : 75;
  gST->ConOut->EnableCursor(gST->ConOut, false);
  MoveCursor(width, kBarRow);
  if (g_sIniSetting.bElapse) {
    Print(u"%3d%%,%2dsec", percent, ElapsedMs() / 1000);
  } else {
    Print(u"%3d%%", percent);
  }
  if (percent != mLastPercent) {
    MoveCursor(0, kBarRow);
    SetColors(Colors::kWhiteOnBlue);
    PrintText(kBar.substr(0, width));
    SetColors(Colors::kWhiteOnGrey);
    PrintText(kBar.substr(0, percent * width / 100));
    mLastPercent = percent;
  }
  SetColors(Colors::kWhiteOnBlack);
}
