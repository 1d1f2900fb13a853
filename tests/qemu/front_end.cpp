// The tests' front end. It drives a loaded driver through its protocol and name table alone.
//
//   frontend [FILE.ini] [-g] [-pq] [-pr] [edt...] [secure] [FILE]   runs the command given, or else flashes
//                                                                   FILE, by the secure road when asked
//   frontend +ec FILE         asks for an EC-only update from FILE
//   frontend -watch COMMAND   runs a command, and reports on images that it loads
//   frontend -watchdog FILE   starts an image as a boot option, under a watchdog of a few seconds
#include <utility>

#include "include/driver_protocol.h"
#include "platform/pool.h"
#include "platform/print.h"
#include "platform/services.h"
#include "tests/qemu/shell.h"

namespace {

constexpr UINTN kWatchdogSeconds = 2;

DRIVER_PROTOCOL* mDriver;
decltype(EFI_BOOT_SERVICES::LoadImage) mRealLoadImage;
const CHAR8* mVerdict = "not seen";
bool mSecure;

template <class Result = void, class... Args>
Result Call(const CHAR16* name, Args... args) {
  return reinterpret_cast<Result (*)(Args...)>(mDriver->GetFunctionByName(name))(args...);
}

void RunInShell(const CHAR16* command) {
  EFI_SHELL_PROTOCOL* shell = nullptr;
  EFI_STATUS status = EFI_SUCCESS;
  if (!IsError(LocateProtocol(shell))) shell->Execute(&gImageHandle, command, nullptr, &status);
}

// The shell turns the watchdog off for each command that it runs, so the image is started as a boot manager
// starts a boot option: by its device path, with the watchdog armed right before its entry point runs.
EFI_STATUS StartAsBootOption(const CHAR16* file_name) {
  EFI_SHELL_PROTOCOL* shell = nullptr;
  EFI_HANDLE image = nullptr;
  if (IsError(LocateProtocol(shell))) return EFI_NOT_FOUND;
  const PoolPtr<void> path(shell->GetDevicePathFromFilePath(file_name));
  const EFI_STATUS status = gBS->LoadImage(false, gImageHandle, path.get(), nullptr, 0, &image);
  if (IsError(status)) return status;
  gBS->SetWatchdogTimer(kWatchdogSeconds, 0, 0, nullptr);
  return gBS->StartImage(image, nullptr, nullptr);
}

EFI_STATUS WatchLoadImage(BOOLEAN policy, EFI_HANDLE parent, void* path, void* source, UINTN size, EFI_HANDLE* image) {
  const ByteView file = ViewOf(source, size);
  if (FindSignature(file, Signature("#KOLV")) && !FindSignature(file, Signature("#_VELPAK_DRV_IMG"))) {
    mVerdict = FindSignature(file, ViewOf("inside the marked volume")) ? "present" : "blank";
  }
  return mRealLoadImage(policy, parent, path, source, size, image);
}

PoolBuffer Load(const CHAR16* name) {
  void* data = nullptr;
  UINT32 size = 0;
  return Call<bool>(u"LoadFileToBuffer", name, &data, &size) ? PoolBuffer({static_cast<UINT8*>(data), size}) : PoolBuffer();
}

// Returns the argument when it is none of the options.
const CHAR16* TakeArgument(CHAR16* argument) {
  const std::u16string_view text = argument;
  if (text.starts_with(u'-')) {
    Call(Text16<32>::Formatted(u"SetCommand_%s", text.substr(1)).chars);
  } else if (text.starts_with(u"edt")) {
    Call<bool>(u"SetCommand_Edt", argument);
  } else if (text == u"+ec") {
    FUNCTIONAL_SWITCH switches{};
    switches.Revision = kFunctionalSwitchRevision;
    mDriver->GetFunctionalSwitch(&switches);
    switches.UpdateEc = 1;
    mDriver->SetFunctionalSwitch(&switches);
  } else if (text == u"secure") {
    mSecure = true;
  } else if (text.ends_with(u".ini")) {
    const PoolBuffer settings = Load(argument);
    UINT32 size = settings.Bytes().size();
    mDriver->LoadSettings(reinterpret_cast<CHAR8*>(settings.Bytes().data()), &size);
  } else {
    return argument;
  }
  return nullptr;
}

EFI_STATUS Drive(std::span<CHAR16*> arguments) {
  if (IsError(LocateProtocol(mDriver)) || IsError(Call<EFI_STATUS>(u"DriverInit"))) return EFI_NOT_READY;
  Call(u"SetImageHandle_Launcher", gImageHandle);
  mDriver->SetShellExecuteCallback(RunInShell);
  const CHAR16* file_name = nullptr;
  for (CHAR16* argument : arguments) {
    if (const CHAR16* other = TakeArgument(argument)) file_name = other;
  }
  if (Call<bool>(u"FuncCommand_query", file_name)) return EFI_SUCCESS;
  const PoolBuffer file = Load(file_name);
  if (mSecure) return mDriver->RunSecureUpdate(file.Bytes().data(), file.Bytes().size(), nullptr, 0);
  return mDriver->ProtoRunShellUpdate(file.Bytes().data(), file.Bytes().size());
}

}  // namespace

extern "C" EFI_STATUS EfiMain(EFI_HANDLE image, EFI_SYSTEM_TABLE* system) {
  SaveServices(image, system);
  EFI_SHELL_PARAMETERS_PROTOCOL* parameters = nullptr;
  if (IsError(HandleProtocol(image, parameters))) return EFI_UNSUPPORTED;
  const auto arguments = std::span(parameters->Argv, parameters->Argc).subspan(1);
  if (arguments.size() == 2 && TextOf(arguments[0]) == u"-watchdog") return StartAsBootOption(arguments[1]);
  if (arguments.size() != 2 || TextOf(arguments[0]) != u"-watch") return Drive(arguments);
  mRealLoadImage = std::exchange(gBS->LoadImage, WatchLoadImage);
  RunInShell(arguments[1]);
  gBS->LoadImage = mRealLoadImage;
  Print(u"The marked volume was %a at LoadImage.\n", mVerdict);
  return EFI_SUCCESS;
}
