#include "driver/update/image_check.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/core/switches.h"
#include "driver/firmware/flash_part.h"
#include "driver/firmware/notify.h"
#include "driver/firmware/platform_info.h"
#include "driver/firmware/platform_status.h"
#include "driver/package/identity.h"
#include "driver/settings/ini_settings.h"
#include "driver/settings/options.h"
#include "driver/update/version_compare.h"

namespace {

bool LacksAntiTheftTag(ByteView image) {
  if (g_sFunctionalSwitch.ULVISVersion < kUlvisWithEarlyChecks || !g_bAtStatus || IsEcOnlyUpdate()) {
    return false;
  }
  // Images hold the tag as a little-endian number.
  auto tag = Signature("#ATp");
  std::ranges::reverse(tag);
  return !FindSignature(image, tag);
}

// When the model matches: its place in the settings' list, or 0 when no list is in use.
std::optional<UINTN> PlatformCmp() {
  Trace trace(u"PlatformCmp");
  const auto current = UnicodeToAsciiCopy(g_sCurrentBiosInfo.ModelName.View());
  if (g_sFunctionalSwitch.MultiModelName == 0) {
    if (current.View() == UnicodeToAsciiCopy(g_wszNewPlatformName.View()).View()) {
      return trace.LeaveAs(u"PlatformCmp (0)\n", 0);
    }
    return trace.LeaveAs(u"PlatformCmp (3)\n", std::nullopt);
  }
  for (UINTN i = 0; i < std::size(g_sIniSetting.szPlatformName); ++i) {
    const IniValue& name = g_sIniSetting.szPlatformName[i];
    if (!name.Empty() && name.View() == current.View()) return i;
  }
  return std::nullopt;
}

void ShowPlatformMismatch_Varn() {
  ShowErrorBox(u"#===================================== ERROR ==================================#"
               u"# %76s #"
               u"# %76s #"
               u"#                                                                              #"
               u"# Rom update not performed.                                                    #"
               u"# press any key to exit.                                                       #"
               u"#==============================================================================#",
               Text16<128>::Formatted(u"Cannot use a \"%s\" BIOS", g_wszNewPlatformName.View()).View(),
               Text16<128>::Formatted(u"In a \"%s\" ", g_sCurrentBiosInfo.ModelName.View()).View());
  WaitAnyKey();
}

bool GetPlatformChkStatus() {
  const Trace trace(u"GetPlatformChkStatus");
  const auto match = PlatformCmp();
  const bool by_list = g_sFunctionalSwitch.MultiModelName != 0;
  if (g_wOemVendorId == kVendorVarn) {
    if (CmdForcetype) {
      LogDetail(u"Skip platform check (Varn)\r\n");
      return true;
    }
    if (!match) ShowPlatformMismatch_Varn();
  } else if (!match) {
    PrintText(by_list ? u"No matched ID in [Platform_Check].\r\n" : u"Model name not match.\r\n");
  } else if (by_list && g_sIniSetting.dwPlatformVersionFlag == 1) {
    g_wszNewVersion = Text16<64>::From(g_sIniSetting.szVersion[*match].View());
  }
  return match.has_value();
}

bool AskAboutVersion_Varn(VersionResult result) {
  if (result == VersionResult::kOlder) {
    Print(u"You are about to flash your BIOS to an older version.\r\n"
          u"Varn does not recommend flashing your BIOS to an older version.\r\n"
          u"Press 'Y' to continue the flash process.\r\n\n");
    return WaitForLetter(u'y');
  }
  Print(u"About to replace Varn System\r\nPress 'Y' to replace \"%s\" BIOS with \"%s\" BIOS\r\n\n",
        g_sCurrentBiosInfo.ModelVersion.View(), g_wszNewVersion.View());
  if (!WaitForLetter(u'y')) return false;
  if (result != VersionResult::kEqual) return true;
  Print(
      u"Flash contents already the same\r\nUpgrade will have no effect\r\nPress 'C' to continue anyway\r\n\n");
  return WaitForLetter(u'c');
}

bool ConfirmVersionChange_Varn(VersionResult result) {
  if (CmdNopause || AskAboutVersion_Varn(result)) return true;
  Print(u"ERROR: BIOS update cancelled by user\r\nPress any key to exit\r\n\n");
  WaitAnyKey();
  Print(u"ROM update not performed\r\n\n");
  return false;
}

// The firmware forbids the same version again, but a flash that does not hold the image whole is finished.
bool MayWriteSameVersion() {
  if (!DoesFlashHoldPreparedImage()) {
    Print(u"The flash does not yet hold this image whole: the update goes on.\r\n");
    return true;
  }
  Print(u"The version of ROM file is the same as current BIOS.\r\n");
  return false;
}

bool CheckVersion(std::string_view new_version) {
  using enum VersionResult;
  const VersionResult result =
      VersionCmp(new_version, UnicodeToAsciiCopy(g_sCurrentBiosInfo.ModelVersion.View()).View());
  if (g_wOemVendorId == kVendorVarn) return ConfirmVersionChange_Varn(result);
  switch (result) {
    case kOlder: Print(u"The version of ROM file is not newer than current BIOS.\r\n"); return false;
    case kSameNotAllowed: return MayWriteSameVersion();
    case kBadFormat: Print(u"The version format in [BIOSVersionFormat] invalid.\r\n"); return false;
    case kFirmwareSilent: Print(u"ULVIS 45h fail.\r\n"); return false;
    case kFirmwareRefused:
      PrintLongText(u"%a\n", g_sIniSetting.szCheckByBiosErrorMessage.View());
      return false;
    default: return true;
  }
}

}  // namespace

bool CheckNewRomFVPlatformInfo() {
  Trace trace(u"CheckNewRomFVPlatformInfo");
  const FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  const ByteView image = Clip(m_pbyNewBiosImage, 0, g_dwRomSize);
  if (LacksAntiTheftTag(image)) return trace.Fail(u"6");
  LogDetail(u"Check Platform (%d)\r\nCheck Version  (%d)\r\n", s.CheckModelName, s.CheckVersion);
  if (s.CheckModelName == 0 && s.CheckVersion == 0) return true;

  const auto table = FindKolv(image);
  if (!table) return trace.Fail(u"2");
  const auto [version, model] = ReadKolvFields(image, *table);
  // The model check judges this image alone: without its '$' the name is empty, never an earlier image's.
  g_wszNewPlatformName = Text16<64>::From(model.value_or(""));
  if (version) g_wszNewVersion = Text16<64>::From(*version);
  if (s.CheckModelName == 1 && !GetPlatformChkStatus()) return false;
  return s.CheckVersion != 1 || CheckVersion(version.value_or(""));
}
