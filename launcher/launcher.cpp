// The EFI application: starts the carried driver and takes it through one update.
#include "launcher/command_line.h"
#include "launcher/driver_loader.h"
#include "platform/pool.h"
#include "platform/print.h"
#include "platform/services.h"

namespace {

DRIVER_PROTOCOL* gDriverProtocol;
FUNCTIONAL_SWITCH mLauncherSwitch;
// Once DriverInit has succeeded, the driver knows more of a failure than its status says.
bool mDriverStarted;

template <class Function>
Function* Resolve(const CHAR16* name) {
  return reinterpret_cast<Function*>(gDriverProtocol->GetFunctionByName(name));
}

PoolBuffer FetchPayload(bool (*getter)(void**, UINTN*)) {
  void* data = nullptr;
  UINTN size = 0;
  return getter(&data, &size) ? PoolBuffer({static_cast<UINT8*>(data), size}) : PoolBuffer();
}

PoolBuffer LoadPayload(const CHAR16* what, bool (*getter)(void**, UINTN*)) {
  Print(u"                           Loading %s Image File: ", what);
  PoolBuffer payload = FetchPayload(getter);
  if (payload) Print(u"Done\n\n");
  return payload;
}

void NullProgressCallback(UINT8 /*percent*/) {}

void ShowWarningBanner(const CHAR16* title) {
  gST->ConOut->ClearScreen(gST->ConOut);
  SetColors(Colors::kWhiteOnRed);
  Print(u"%79s\n", u"");
  PrintText(TextOf(title));
  Print(u"%79s\n", u"");
  MoveCursor(0, 6);
  SetColors(Colors::kWhiteOnBlack);
}

struct RunningFirmware {
  UINT16 vendor = 0;
  PoolPtr<CHAR16> model;
  PoolPtr<CHAR16> version;
};

RunningFirmware IdentifyRunningFirmware() {
  UINT16 vendor = 0;
  CHAR16* model = nullptr;
  CHAR16* version = nullptr;
  gDriverProtocol->GetOemVendorId(&vendor);
  gDriverProtocol->GetCurrentBiosInfo(&model, &version, nullptr);
  return {vendor, PoolPtr<CHAR16>(model), PoolPtr<CHAR16>(version)};
}

bool ShowIdentities(const RunningFirmware& current, ByteView image) {
  NEW_IMAGE_INFO info{};
  if (IsError(gDriverProtocol->GetImagePlatformInfo(image.data(), image.size(), &info))) return false;
  // An image for several models bears the name of only one of them.
  const CHAR16* new_model = mLauncherSwitch.MultiModelName == 1 ? current.model.get() : info.ModelName.chars;
  Print(u"                           Current BIOS Model Name: %s\n", current.model.get());
  Print(u"                           New     BIOS Model Name: %s\n", new_model);
  Print(u"                           Current System BIOS Version: %s\n", current.version.get());
  Print(u"                           New     BIOS  Image Version: %s\n\n\n", info.Version.chars);
  return true;
}

bool UpdateBios(const DRIVER_PROTOCOL& driver) {
  const auto print_header = Resolve<void()>(u"PrintUtilityHdr_Efi");
  if (print_header == nullptr) return false;
  print_header();
  const RunningFirmware current = IdentifyRunningFirmware();

  const PoolBuffer bios_payload = LoadPayload(u"New BIOS", driver.GetPackedBiosImage);
  if (!bios_payload) return false;
  const bool has_ec = driver.HasPackedEcImage();
  const PoolBuffer ec_payload = has_ec ? LoadPayload(u"EC", driver.GetPackedEcImage) : PoolBuffer();
  if (has_ec && !ec_payload) return false;
  const ByteView bios = bios_payload.Bytes();
  const ByteView ec = ec_payload.Bytes();

  driver.SetProgressCallback(NullProgressCallback);
  if (!ShowIdentities(current, bios)) return false;
  if (current.vendor != kVendorVarn && !driver.CheckPwrStatus()) return false;
  if (IsError(driver.RunSecureUpdate(bios.data(), bios.size(), ec.data(), ec.size()))) return false;
  Print(u"\n                           Update Progress: Completed  \n");
  driver.PauseAfterFlash();
  return true;
}

bool ExchangeSettings(const DRIVER_PROTOCOL& driver) {
  mLauncherSwitch.Revision = kFunctionalSwitchRevision;
  driver.InitAndGetFunctionalSwitch(&mLauncherSwitch, false);
  const PoolBuffer text = FetchPayload(driver.GetPackedIniImage);
  if (!text) return false;
  UINT32 size = text.Bytes().size();
  driver.LoadSettings(reinterpret_cast<CHAR8*>(text.Bytes().data()), &size);
  driver.GetFunctionalSwitch(&mLauncherSwitch);
  // Handing the record back makes the driver write it to the debug log.
  driver.SetFunctionalSwitch(&mLauncherSwitch);
  return true;
}

EFI_STATUS LoadSettingsAndUpdate(const DRIVER_PROTOCOL& driver) {
  if (!ExchangeSettings(driver)) {
    Print(u"Error: Load settings failed!\n");
    return EFI_UNSUPPORTED;
  }
  ShowWarningBanner(PoolPtr<CHAR16>(driver.GetSecurityAcWarning()).get());
  if (UpdateBios(driver)) return EFI_SUCCESS;
  Print(u"\n\n");
  return EFI_UNSUPPORTED;
}

// Tells the firmware that the tool is ending, and hands it the after-flash action. May not return.
bool TakeLeaveOfFirmware() {
  const auto notify = Resolve<bool(UINT32)>(u"FuncUlvis_1Fh");
  if (notify != nullptr) notify(0);
  const auto finish = Resolve<bool()>(u"FuncUlvis_16h");
  if (finish != nullptr) finish();
  return notify != nullptr && finish != nullptr;
}

EFI_STATUS Run() {
  EFI_STATUS status = LoadDriverFromBuffer();
  if (!IsError(status)) status = LocateOwnDriver(gDriverProtocol);
  if (IsError(status)) return status;

  const auto driver_init = Resolve<EFI_STATUS()>(u"DriverInit");
  status = driver_init != nullptr ? driver_init() : EFI_UNSUPPORTED;
  if (IsError(status)) return status;
  mDriverStarted = true;

  status = LoadSettingsAndUpdate(*gDriverProtocol);
  return TakeLeaveOfFirmware() ? status : EFI_UNSUPPORTED;
}

// Only the driver knows whether a write was made, and where the settings came from.
void ExplainFailure() {
  if (!mDriverStarted) return;
  const auto explain = Resolve<void()>(u"ExplainFailedUpdate");
  if (explain != nullptr) explain();
}

}  // namespace

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" EFI_STATUS _ModuleEntryPoint(EFI_HANDLE image, EFI_SYSTEM_TABLE* system) {
  SaveServices(image, system);
  // A user who asks for help is not to get the flash written.
  if (HasArguments()) {
    Print(u"Error: pemrox.efi takes no arguments. Nothing was written.\n");
    return EFI_UNSUPPORTED;
  }
  // A boot manager arms a watchdog of a few minutes before it starts a boot option, and a long write
  // outlasts it; the reset would leave the flash half written.
  gBS->SetWatchdogTimer(0, 0, 0, nullptr);
  gST->ConOut->SetMode(gST->ConOut, 0);
  const EFI_STATUS status = Run();
  if (IsError(status)) {
    Print(u"Error: Update BIOS Failed!\n");
    ExplainFailure();
  }
  const EFI_STATUS unloaded = UnloadDriver();
  // The update's failure says more about the flash than the unload's.
  return IsError(status) ? status : unloaded;
}
