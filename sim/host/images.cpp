// Handles, protocols and images. The driver's "file" on the host is just its containers: LoadImage copies
// them into the driver's library, as a real loader would copy the section that holds them.
#include "driver/package/containers.h"
#include "launcher/driver_container.h"
#include "sim/host/machine.h"
#include "sim/host/module.h"

namespace sim {
namespace {

EFI_SYSTEM_TABLE* system_table;

const Module& DriverModule() {
  static const Module module("DriverEntryPoint", "g_sContainers", sizeof g_sContainers);
  return module;
}

const Module& LauncherModule() {
  static const Module module("_ModuleEntryPoint", "gDriverContainer", sizeof gDriverContainer);
  return module;
}

template <UINT32 Room>
void Fill(ByteSpan container, const CHAR8 (&signature)[17], ByteView payload) {
  VELPAK_HEADER header{{}, Room, static_cast<UINT32>(payload.size())};
  CopyBytes(header.Signature, ViewOf(signature));
  CopyBytes(container, BytesOf(header));
  CopyBytes(container.subspan(sizeof header), payload);
}

void Pack(ByteSpan driver, const Payload& payload) {
  using Layout = DRIVER_CONTAINERS;
  Fill<sizeof g_sContainers.Bios.Data>(driver.subspan(offsetof(Layout, Bios)), "$_VELPAK_BIOSIMG",
                                       payload.bios);
  Fill<sizeof g_sContainers.Ini.Data>(driver.subspan(offsetof(Layout, Ini)), "$_VELPAK_INI_IMG",
                                      ViewOf(payload.ini));
  Fill<sizeof g_sContainers.Ec.Data>(driver.subspan(offsetof(Layout, Ec)), "$_VELPAK_EC_IMG_", payload.ec);
}

EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID* guid, void** instance) {
  for (const Handle& known : machine->images.handles) {
    for (const auto& [installed, protocol] : known.protocols) {
      if (&known != handle || installed != *guid) continue;
      *instance = const_cast<void*>(protocol);
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID* guid) {
  std::vector<EFI_HANDLE> found;
  void* instance = nullptr;
  for (Handle& handle : machine->images.handles) {
    if (!IsError(HandleProtocol(&handle, guid, &instance))) found.push_back(&handle);
  }
  return found;
}

EFI_STATUS LocateProtocol(const EFI_GUID* guid, void* /*registration*/, void** instance) {
  const auto found = HandlesWith(guid);
  return found.empty() ? EFI_NOT_FOUND : HandleProtocol(found[0], guid, instance);
}

EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE /*how*/, const EFI_GUID* guid, void* /*key*/,
                              UINTN* count, EFI_HANDLE** handles) {
  const auto found = HandlesWith(guid);
  if (found.empty()) return EFI_NOT_FOUND;
  *count = found.size();
  *handles =
      static_cast<EFI_HANDLE*>(machine->memory.Allocate(*count * sizeof(EFI_HANDLE), false, UINT64_MAX));
  if (*handles == nullptr) return EFI_OUT_OF_RESOURCES;
  std::ranges::copy(found, *handles);
  return EFI_SUCCESS;
}

EFI_STATUS Install(EFI_HANDLE* handle, const EFI_GUID* guid, UINT32 /*type*/, const void* instance) {
  if (machine->images.installs.Fails()) return EFI_OUT_OF_RESOURCES;
  static_cast<Handle*>(*handle)->protocols.emplace_back(*guid, instance);
  return EFI_SUCCESS;
}

EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID* guid, const void* /*instance*/) {
  const auto is_it = [guid](const auto& protocol) { return protocol.first == *guid; };
  return std::erase_if(static_cast<Handle*>(handle)->protocols, is_it) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

void CreateDriverHandle() {
  Images& images = machine->images;
  images.loaded_driver = {};
  images.loaded_driver.ImageBase = DriverModule().Containers().data();
  images.loaded_driver.ImageSize = DriverModule().Containers().size();
  images.driver = &machine->AddHandle(EFI_LOADED_IMAGE_PROTOCOL::kGuid, &images.loaded_driver);
}

void DiscardDriver() {
  Images& images = machine->images;
  if (images.driver->protocols.size() != 1) side::Complain("a protocol outlives its image");
  images.handles.remove_if([&images](const Handle& handle) { return &handle == images.driver; });
  images.driver = nullptr;
}

EFI_STATUS LoadImage(BOOLEAN /*boot_policy*/, EFI_HANDLE /*parent*/, void* /*path*/, void* source, UINTN size,
                     EFI_HANDLE* image) {
  Images& images = machine->images;
  const ByteSpan file(static_cast<UINT8*>(source), size);
  if (images.on_load) images.on_load(file);
  // An image that Secure Boot rejects is loaded all the same.
  if (IsError(images.load_status) && images.load_status != EFI_SECURITY_VIOLATION) return images.load_status;
  CopyBytes(DriverModule().Containers(), file);
  CreateDriverHandle();
  *image = images.driver;
  return images.load_status;
}

EFI_STATUS StartImage(EFI_HANDLE image, UINTN* /*exit_data_size*/, CHAR16** /*exit_data*/) {
  const EFI_STATUS status = DriverModule().StartAfresh(image, system_table);
  if (IsError(status)) DiscardDriver();
  if (machine->images.after_start) machine->images.after_start();
  return status;
}

EFI_STATUS UnloadImage(EFI_HANDLE image) {
  Images& images = machine->images;
  if (image != images.driver) return EFI_INVALID_PARAMETER;
  if (images.loaded_driver.Unload != nullptr) images.loaded_driver.Unload(image);
  DiscardDriver();
  return images.unload_status;
}

}  // namespace

Handle& Machine::AddHandle(const EFI_GUID& guid, const void* protocol) {
  return images.handles.emplace_back(Handle{{{guid, protocol}}});
}

EFI_STATUS Machine::RunLauncher(const Payload& payload, const std::function<void(ByteSpan)>& tamper) {
  PowerOn();
  const ByteSpan container = LauncherModule().Containers();
  Fill<kDriverCapacity>(container, "$_VELPAK_DRV_IMG", {});
  CopyBytes(container.subspan(offsetof(VELPAK_HEADER, DataSize)), BytesOf(UINT32{sizeof g_sContainers}));
  Pack(container.subspan(sizeof(VELPAK_HEADER)), payload);
  if (tamper) tamper(container);
  EFI_LOADED_IMAGE_PROTOCOL& loaded = images.loaded_launcher;
  loaded = {};
  if (!images.command_line.empty()) {
    loaded.LoadOptions = images.command_line.c_str();
    loaded.LoadOptionsSize = (images.command_line.size() + 1) * sizeof(CHAR16);
  }
  Handle& launcher = AddHandle(EFI_LOADED_IMAGE_PROTOCOL::kGuid, &loaded);
  const EFI_STATUS status = LauncherModule().StartAfresh(&launcher, &system_);
  images.handles.remove_if([&launcher](const Handle& handle) { return &handle == &launcher; });
  return status;
}

const DRIVER_PROTOCOL& Machine::LoadDriver(const Payload& payload) {
  PowerOn();
  Pack(DriverModule().Containers(), payload);
  CreateDriverHandle();
  StartImage(images.driver, nullptr, nullptr);
  void* protocol = nullptr;
  LocateProtocol(&gDriverProtocolGuid, nullptr, &protocol);
  return *static_cast<DRIVER_PROTOCOL*>(protocol);
}

void Machine::UnloadDriver() {
  if (images.driver != nullptr) UnloadImage(images.driver);
}

void ConnectImages(EFI_SYSTEM_TABLE& system) {
  system_table = &system;
  EFI_BOOT_SERVICES& boot = *system.BootServices;
  boot.InstallProtocolInterface = Install;
  boot.UninstallProtocolInterface = Uninstall;
  boot.HandleProtocol = HandleProtocol;
  boot.LocateProtocol = LocateProtocol;
  boot.LocateHandleBuffer = LocateHandleBuffer;
  boot.LoadImage = LoadImage;
  boot.StartImage = StartImage;
  boot.UnloadImage = UnloadImage;
}

}  // namespace sim
