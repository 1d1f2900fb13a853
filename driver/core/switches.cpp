#include "driver/core/switches.h"

#include "driver/core/log.h"
#include "include/driver_protocol.h"
#include "platform/print.h"

FUNCTIONAL_SWITCH g_sFunctionalSwitch;
FIRMWARE_SWITCH_DEFAULTS g_sFirmwareSwitchDefaults;
bool g_FunctionalSwitchInitialised;

namespace {

bool g_EcOnlyUpdateCleared;

constexpr FUNCTIONAL_SWITCH DefaultSwitches() {
  FUNCTIONAL_SWITCH s{};
  s.Revision = kFunctionalSwitchRevision;
  s.CheckModelName = s.CheckVersion = s.ShowModelName = s.ShowVersion = s.AllowSameVersionUpdate = 1;
  s.CheckAc = s.CompareBeforeWrite = s.VerifyAfterWrite = s.Reboot = 1;
  s.SMIErrorRetryCount = 5;
  s.SMIErrorRetryDelay = 100;
  s.VerifyErrorRetryCount = 3;
  s.VendorID = kVendorDefault;
  s.ULVISVersion = 0x1808;
  return s;
}

// An older front end's record ends where its revision does, so only these runs of bytes are touched.
constexpr struct {
  UINT32 revision;
  UINTN begin;
  UINTN end;
} kCopyGroups[] = {
    {1, offsetof(FUNCTIONAL_SWITCH, Confirm), offsetof(FUNCTIONAL_SWITCH, MultiModelName)},
    {2, offsetof(FUNCTIONAL_SWITCH, MultiModelName), offsetof(FUNCTIONAL_SWITCH, EnableLog)},
    {3, offsetof(FUNCTIONAL_SWITCH, EnableLog), offsetof(FUNCTIONAL_SWITCH, alp)},
    {3, offsetof(FUNCTIONAL_SWITCH, EnableMultiFd), sizeof(FUNCTIONAL_SWITCH)},
};

class Dump {
 public:
  Dump& Section(const CHAR8* name) { return Add(u"\r\n\r\n%33a\r\n", name); }
  Dump& Row(const CHAR8* name, UINT32 value) { return Add(u"%33a         %d\r\n", name, value); }
  Dump& Hex(const CHAR8* name, UINT16 value) { return Add(u"%33a         0x%04x\r\n", name, value); }
  Dump& Name(const CHAR8* name, const PACKED_TEXT<64>& value) {
    return Add(u"%33a         %s\r\n", name, value.Get().View());
  }

  template <class... Args>
  Dump& Add(Format format, Args... args) {
    text_.Append(format, args...);
    return *this;
  }

  std::string_view View() const { return text_.View(); }

 private:
  Text8<8192> text_{};
};

// clang-format off
void DumpChecks(Dump& dump, const FUNCTIONAL_SWITCH& s) {
  dump.Section("[General]").Row("Confirm", s.Confirm).Row("VerifyChecksum", s.VerifyChecksum)
      .Row("DisableSecureCapsuleFlash", s.DisableSecureCapsuleFlash)
      .Hex("VendorID", s.VendorID).Hex("ULVISVersion", s.ULVISVersion);
  dump.Section("[Model Name and Version]").Row("SkipModelCheck", s.SkipModelCheck)
      .Row("CheckModelName", s.CheckModelName).Row("CheckVersion", s.CheckVersion)
      .Row("ShowModelName", s.ShowModelName).Row("ShowVersion", s.ShowVersion)
      .Row("AllowSameVersionUpdate", s.AllowSameVersionUpdate).Row("MultiModelName", s.MultiModelName)
      .Row("VersionCheckByBios", s.VersionCheckByBios).Row("EnableVersionFormat", s.EnableVersionFormat);
  dump.Section("[Retry Settings]").Row("SMIErrorRetryCount", s.SMIErrorRetryCount)
      .Row("SMIErrorRetryDelay", s.SMIErrorRetryDelay).Row("VerifyErrorRetryCount", s.VerifyErrorRetryCount);
}

void DumpWhatIsWritten(Dump& dump, const FUNCTIONAL_SWITCH& s) {
  dump.Section("                   [Force Flash Protect Area]").Row("all", s.all).Row("alp", s.alp);
  dump.Section("[Flash Region]").Row("Bios", s.Bios).Row("GbE", s.GbE).Row("ME", s.ME)
      .Row("PlatformData", s.PlatformData).Row("DESC", s.DESC);
  dump.Section("[Flash Option]").Row("CompareBeforeWrite", s.CompareBeforeWrite)
      .Row("FlashDevice", s.FlashDevice).Row("VerifyAfterWrite", s.VerifyAfterWrite);
  dump.Section("[Partial Flash]").Row("FlashProtectArea", s.FlashProtectArea)
      .Row("FlashAreaType", s.FlashAreaType).Row("UpdateFSA", s.UpdateFSA).Row("UpdateOffset", s.UpdateOffset)
      .Row("UpdateSize", s.UpdateSize).Row("UpdateAddress", s.UpdateAddress);
  dump.Section("[EC]").Row("UpdateEcWithBiosAndPercentage", s.UpdateEcWithBiosAndPercentage)
      .Row("UpdateEcWithPercentage", s.UpdateEcWithPercentage).Row("UpdateEcWithBios", s.UpdateEcWithBios)
      .Row("UpdateEc", s.UpdateEc);
}

void DumpWhatFollows(Dump& dump, const FUNCTIONAL_SWITCH& s) {
  dump.Section("[Final Action]").Row("Reboot", s.Reboot).Row("Shutdown", s.Shutdown)
      .Row("ClearCMOS", s.ClearCMOS);
  dump.Section("[Secure Flash Action Override]").Row("OverrideReboot", s.OverrideReboot)
      .Row("OverrideShutdown", s.OverrideShutdown).Row("OverrideS3", s.OverrideS3)
      .Row("OverrideDoNothing", s.OverrideDoNothing);
  dump.Section("[Factory Copy]").Row("RestoreFactoryCopy", s.RestoreFactoryCopy);
  dump.Section("[Security Flash Factory Update]").Row("UpdateFactoryCopy", s.UpdateFactoryCopy)
      .Row("UpdateNvStorage", s.UpdateNvStorage);
  dump.Section("[Engineering Error Disable Switch]")
      .Row("SkipSecureBootProtectionCheck", s.SkipSecureBootProtectionCheck);
  dump.Section("[Multi FD]").Row("EnableMultiFd", s.EnableMultiFd).Name("MFDFileBios", s.MFDFileBios)
      .Name("MFDFileMe", s.MFDFileMe).Name("MFDFileIni", s.MFDFileIni);
}
// clang-format on

}  // namespace

void InitialFunctionalSwitch(bool force) {
  Trace trace(u"InitialFunctionalSwitch");
  if (g_FunctionalSwitchInitialised && !force) {
    trace.Fail(u"Already initialed");
    return;
  }
  const FUNCTIONAL_SWITCH earlier = g_sFunctionalSwitch;
  g_sFunctionalSwitch = DefaultSwitches();
  g_EcOnlyUpdateCleared = false;
  if (!g_FunctionalSwitchInitialised) {
    g_sFirmwareSwitchDefaults = {kFirmwareDefaultsRevision, 1, 1, 1, 1, 1, 1, 1, 0};
  } else {
    // The EC transfer takes its form from the interface version.
    g_sFunctionalSwitch.VendorID = earlier.VendorID;
    g_sFunctionalSwitch.ULVISVersion = earlier.ULVISVersion;
  }
  g_FunctionalSwitchInitialised = true;
}

void RestartFunctionalSwitch() {
  const bool initialised = g_FunctionalSwitchInitialised;
  const FUNCTIONAL_SWITCH earlier = g_sFunctionalSwitch;
  InitialFunctionalSwitch(true);
  if (!initialised) return;
  // A front end may have set these for the start itself.
  g_sFunctionalSwitch.FlashDevice = earlier.FlashDevice;
  g_sFunctionalSwitch.SMIErrorRetryCount = earlier.SMIErrorRetryCount;
  g_sFunctionalSwitch.SMIErrorRetryDelay = earlier.SMIErrorRetryDelay;
}

bool CopyFunctionalSwitch(FUNCTIONAL_SWITCH* to, const FUNCTIONAL_SWITCH* from) {
  const Trace trace(u"CopyFunctionalSwitch");
  if (to == nullptr || from == nullptr) return false;
  bool copied = false;
  for (const auto& [revision, begin, end] : kCopyGroups) {
    if (to->Revision < revision || from->Revision < revision) break;
    CopyBytes({reinterpret_cast<UINT8*>(to) + begin, end - begin}, BytesOf(*from).subspan(begin));
    copied = true;
  }
  return copied;
}

void TakeFunctionalSwitch(const FUNCTIONAL_SWITCH* from) {
  if (CopyFunctionalSwitch(&g_sFunctionalSwitch, from)) g_EcOnlyUpdateCleared = false;
}

void ClearEcSwitches() {
  FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  g_EcOnlyUpdateCleared = g_EcOnlyUpdateCleared || IsEcOnlyUpdate();
  s.UpdateEcWithBiosAndPercentage = s.UpdateEcWithPercentage = s.UpdateEcWithBios = s.UpdateEc = 0;
}

bool IsEcOnlyUpdateCleared() { return g_EcOnlyUpdateCleared; }

void DisableAllCheck() {
  const Trace trace(u"DisableAllCheck");
  FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  s.Confirm = s.VerifyChecksum = s.SkipModelCheck = s.CheckModelName = s.CheckVersion = 0;
  s.AllowSameVersionUpdate = 1;
  g_FunctionalSwitchInitialised = true;
}

void TakeRestOfFileAsPartialSize(UINT32 file_size) {
  FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  if (s.UpdateSize == 0) s.UpdateSize = file_size - s.UpdateOffset;
}

void DumpFunctionalSwitch() {
  if (!g_FunctionalSwitchInitialised) return Print(u"Functional switch not initialed\r\n");
  if (!IsLogged(kLogDetails)) return;
  constexpr const CHAR8* kRule = "------------------------------------------------------------------";
  Dump dump;
  dump.Add(u"          Functional Switch Settings Start\r\n%a\r\n", kRule);
  DumpChecks(dump, g_sFunctionalSwitch);
  DumpWhatIsWritten(dump, g_sFunctionalSwitch);
  DumpWhatFollows(dump, g_sFunctionalSwitch);
  LogDetail(u"%a\r\n%a\r\n          Functional Switch Settings (%d)\r\n\r\n\r\n", dump.View(), kRule,
            dump.View().size());
}

bool IsAnyRegionSelected() {
  const FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  return (s.Bios | s.GbE | s.ME | s.PlatformData | s.DESC) != 0;
}

bool IsPartialUpdate() { return g_sFunctionalSwitch.UpdateFSA == 1; }

bool IsEcOnlyUpdate() {
  return g_sFunctionalSwitch.UpdateEc == 1 || g_sFunctionalSwitch.UpdateEcWithPercentage == 1;
}

bool IsEcUpdatedWithBios() {
  return g_sFunctionalSwitch.UpdateEcWithBios != 0 || g_sFunctionalSwitch.UpdateEcWithBiosAndPercentage != 0;
}
