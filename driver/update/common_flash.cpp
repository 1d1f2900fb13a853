#include "driver/update/common_flash.h"

#include "driver/core/console.h"
#include "driver/core/strings.h"
#include "driver/firmware/platform_info.h"
#include "driver/firmware/platform_status.h"
#include "driver/firmware/smi.h"
#include "driver/firmware/verdicts.h"
#include "driver/package/identity.h"
#include "driver/settings/ini_settings.h"
#include "platform/print.h"

bool g_bCommonFlashCalled;

namespace {

using TokenList = std::array<UINT8, sizeof(IniValue) + 1>;

// Each token with a NUL, and then 0xFF. The tokens mean nothing to the tool.
ByteView BuildTokenList(std::string_view switches, TokenList& list) {
  UINTN size = 0;
  for (auto token = AsciiStrTok(switches, " \t"); !token.empty(); token = AsciiStrTok(switches, " \t")) {
    CopyBytes(ByteSpan(list).subspan(size), ViewOf(token));
    size += token.size();
    list[size++] = 0;
  }
  list[size++] = 0xFF;
  return ByteView(list).first(size);
}

PolicyCall AskFirmware() {
  const PLATFORM_STATUS& status = GetPlatformStatus_10h();
  const bool has_battery = status.Dc != kNoBattery;
  const auto narrow = [](const Text16<256>& text) { return UnicodeToAsciiCopy(text.View()); };
  TokenList tokens;
  return SMI_FlashByBiosCheck({.AcPresent = status.Ac == 1,
                               .DcPresent = has_battery,
                               .DcLevel = has_battery ? status.Dc : UINT8{0},
                               .CurVer = narrow(g_wszCurrentBiosVersion).View(),
                               .NewVer = narrow(g_sNewImageInfo.Version).View(),
                               .CurModel = narrow(g_wszCurrentModelName).View(),
                               .NewModel = narrow(g_sNewImageInfo.ModelName).View()},
                              BuildTokenList(g_sIniSetting.szSwitchString.View(), tokens));
}

}  // namespace

void ForgetCommonFlashAnswer() {
  g_bCommonFlashCalled = g_bCommonFlashAllowed = false;
  g_wCommonFlashMsgNumber = g_wCommonFlashAction = 0;
}

bool CommonFlashFeatureCheck() {
  // A policy that was never asked is no answer, and the settings demand one.
  const PolicyCall call = AskFirmware();
  if (call == PolicyCall::kNoPage) return Refuse(u"No memory below 16 MiB to ask the common-flash policy.");
  if (call == PolicyCall::kNoAttempt) return RefuseWithoutAttempt(u"The common-flash policy was not asked");
  g_bCommonFlashCalled = call == PolicyCall::kAnswered;
  if (!g_bCommonFlashCalled || g_bCommonFlashAllowed) return true;
  const UINT16 number = g_wCommonFlashMsgNumber;
  if (number < std::size(g_sIniSetting.szErrorMsg) && !g_sIniSetting.szErrorMsg[number].Empty()) {
    Print(u"%a\r\n", g_sIniSetting.szErrorMsg[number].View().substr(0, 255));
  } else {
    Print(u"Not allow flash.\r\nMessage Number: 0x%02X", number);
  }
  return false;
}
