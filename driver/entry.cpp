// How the driver comes up and goes away. Contact with the firmware waits for DriverInit.
#include "driver/package/carried.h"
#include "driver/package/markers.h"
#include "driver/protocol.h"
#include "driver/startup.h"
#include "platform/services.h"

namespace {

constexpr const CHAR8* kLanguage = "eng";

EFI_STATUS ComponentNameGetDriverName(const EFI_COMPONENT_NAME_PROTOCOL* /*self*/, const CHAR8* language,
                                      const CHAR16** name) {
  if (language == nullptr || name == nullptr) return EFI_INVALID_PARAMETER;
  // A language code is three characters, and need not be terminated.
  for (UINTN i = 0; i < 3; ++i) {
    if (language[i] != kLanguage[i]) return EFI_UNSUPPORTED;
  }
  *name = u"1.00.14.02";
  return EFI_SUCCESS;
}

EFI_STATUS ComponentNameGetControllerName(const EFI_COMPONENT_NAME_PROTOCOL* /*self*/,
                                          EFI_HANDLE /*controller*/, EFI_HANDLE /*child*/,
                                          const CHAR8* /*language*/, const CHAR16** /*name*/) {
  return EFI_UNSUPPORTED;
}

constexpr EFI_COMPONENT_NAME_PROTOCOL mComponentName{ComponentNameGetDriverName,
                                                     ComponentNameGetControllerName, kLanguage};

template <class Protocol>
EFI_STATUS Install(EFI_HANDLE image, const Protocol& instance) {
  return gBS->InstallProtocolInterface(&image, &Protocol::kGuid, EFI_NATIVE_INTERFACE, &instance);
}

// Fails, and changes nothing, for a protocol that is not on this image.
template <class Protocol>
void Uninstall(EFI_HANDLE image, const Protocol& instance) {
  gBS->UninstallProtocolInterface(image, &Protocol::kGuid, &instance);
}

EFI_STATUS DriverUnload(EFI_HANDLE image) {
  ReleaseDriverMemory();
  Uninstall(image, mComponentName);
  Uninstall(image, mDriverProtocol);
  return EFI_SUCCESS;
}

EFI_STATUS DriverEntry(EFI_HANDLE image) {
  // An instance that is installed already stays in service.
  DRIVER_PROTOCOL* resident = nullptr;
  EFI_STATUS status = IsError(LocateProtocol(resident)) ? Install(image, mDriverProtocol) : EFI_SUCCESS;
  if (IsError(status)) return status;

  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  status = HandleProtocol(image, loaded);
  if (!IsError(status)) status = Install(image, mComponentName);
  if (IsError(status)) {
    // The firmware is about to discard this image, and the protocol must not point into it.
    Uninstall(image, mDriverProtocol);
    return status;
  }
  loaded->Unload = DriverUnload;
  RestoreSecureImageMarker();
  RestoreCertificateSignatures();
  return EFI_SUCCESS;
}

}  // namespace

extern "C" EFI_STATUS DriverEntryPoint(EFI_HANDLE image, EFI_SYSTEM_TABLE* system) {
  SaveServices(image, system);
  return DriverEntry(image);
}
