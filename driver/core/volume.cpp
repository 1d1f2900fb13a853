#include "driver/core/volume.h"

#include "driver/core/life.h"
#include "driver/core/log.h"
#include "platform/pool.h"
#include "platform/services.h"

Text16<128> g_wszShellCurDir;

namespace {

constexpr UINT8 kMessagingNode = 3;
constexpr UINT8 kUsb = 5;
constexpr UINT8 kSata = 0x12;

EFI_FILE_PROTOCOL* RootDirectory;
EFI_HANDLE g_hLauncherImage;

EFI_FILE_PROTOCOL* OpenRoot(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system) {
  EFI_FILE_PROTOCOL* root = nullptr;
  return IsError(file_system->OpenVolume(file_system, &root)) ? nullptr : root;
}

EFI_FILE_PROTOCOL* OpenRootOfDevice(EFI_HANDLE device) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr;
  return IsError(HandleProtocol(device, file_system)) ? nullptr : OpenRoot(file_system);
}

EFI_FILE_PROTOCOL* OpenWorkingRoot() {
  if (g_hLauncherImage != nullptr) {
    EFI_LOADED_IMAGE_PROTOCOL* image = nullptr;
    return IsError(HandleProtocol(g_hLauncherImage, image)) ? nullptr : OpenRootOfDevice(image->DeviceHandle);
  }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system = nullptr;
  return IsError(LocateProtocol(file_system)) ? nullptr : OpenRoot(file_system);
}

bool HasMessagingNode(const EFI_DEVICE_PATH_PROTOCOL* node, UINT8 sub_type) {
  while (node->Type != 0x7F || node->SubType != 0xFF) {
    if (node->Type == kMessagingNode && node->SubType == sub_type) return true;
    const UINTN length = node->Length[0] | node->Length[1] << 8;
    if (length < sizeof *node) break;
    node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(node) + length);
  }
  return false;
}

EFI_HANDLE FindHandleByMessagingSubType(std::span<const EFI_HANDLE> handles, UINT8 sub_type) {
  for (EFI_HANDLE handle : handles) {
    EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
    if (IsError(HandleProtocol(handle, path)) || !HasMessagingNode(path, sub_type)) continue;
    LogDetail(u"Device Path SubType |FUND| (%x)\r\n", sub_type);
    return handle;
  }
  return nullptr;
}

}  // namespace

void SetShellCurDir(const CHAR16* path) {
  if (RefuseDuringRoad(u"SetShellCurDir")) return;
  std::u16string_view directory = TextOf(path);
  const UINTN backslash = directory.find(u'\\');
  if (backslash == directory.npos) return;
  directory.remove_prefix(backslash);
  while (directory.ends_with(u'\\')) directory.remove_suffix(1);
  // The last directory, or the root, would put the files where the front end did not say.
  g_wszShellCurDir =
      Text16<128>::From(directory.size() <= Text16<128>::kMaxLength ? directory : kLostDirectory);
}

void SetImageHandle_Launcher(EFI_HANDLE image) {
  if (RefuseDuringRoad(u"SetImageHandle_Launcher")) return;
  if (image != g_hLauncherImage) CloseRootDirectory();
  g_hLauncherImage = image;
}

EFI_HANDLE WorkingVolumeImage() { return g_hLauncherImage; }

void ForgetWorkingVolume() {
  g_hLauncherImage = nullptr;
  g_wszShellCurDir = {};
  CloseRootDirectory();
}

EFI_FILE_PROTOCOL* GetRootDirectory() {
  if (RootDirectory == nullptr) RootDirectory = OpenWorkingRoot();
  return RootDirectory;
}

void CloseRootDirectory() {
  if (RootDirectory != nullptr) RootDirectory->Close(RootDirectory);
  RootDirectory = nullptr;
}

bool OpenSataUsbVolume() {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  const EFI_GUID& guid = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::kGuid;
  if (IsError(gBS->LocateHandleBuffer(ByProtocol, &guid, nullptr, &count, &handles))) return false;
  const PoolPtr<EFI_HANDLE> owner(handles);

  EFI_HANDLE device = FindHandleByMessagingSubType({handles, count}, kSata);
  if (device == nullptr) device = FindHandleByMessagingSubType({handles, count}, kUsb);
  if (device == nullptr) {
    LogBox(u"Device Path SATA/USB |N.FUND|");
    return false;
  }
  EFI_FILE_PROTOCOL* root = OpenRootOfDevice(device);
  if (root == nullptr) return false;
  CloseRootDirectory();
  RootDirectory = root;
  return true;
}
