#include <cctype>

#include "sim/host/machine.h"

namespace sim {
namespace {

constexpr EFI_STATUS kDeleteFailed = 2;  // A warning, not an error.
constexpr UINTN kLargestTransfer = 0x100000;

struct File {
  EFI_FILE_PROTOCOL protocol;
  Volume* volume;
  std::string path;
  UINT64 position = 0;

  Bytes& Content() const { return volume->files[path]; }
};

struct Device {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL protocol;
  UINTN index;
  std::array<EFI_DEVICE_PATH_PROTOCOL, 3> path;
  EFI_LOADED_IMAGE_PROTOCOL image;
};

std::deque<Device> devices;

File& FileOf(EFI_FILE_PROTOCOL* self) { return *reinterpret_cast<File*>(self); }
bool Fails() { return machine->disks.operations.Fails(); }

EFI_FILE_PROTOCOL* NewFile(Volume& volume, const std::string& path);

EFI_STATUS Open(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** file, const CHAR16* name, UINT64 mode,
                UINT64 attributes) {
  if (Fails()) return EFI_DEVICE_ERROR;
  Volume& volume = *FileOf(self).volume;
  std::string path;
  for (; *name != 0; ++name) path += static_cast<char>(std::tolower(*name & 0xFF));
  if (!volume.files.contains(path) && !volume.directories.contains(path)) {
    const std::string parent = path.substr(0, path.rfind('\\'));
    if ((mode & EFI_FILE_MODE_CREATE) == 0 || !(parent.empty() || volume.directories.contains(parent))) {
      return EFI_NOT_FOUND;
    }
    if (attributes == EFI_FILE_DIRECTORY) {
      volume.directories.insert(path);
    } else {
      volume.files[path];
    }
  }
  *file = NewFile(volume, path);
  return EFI_SUCCESS;
}

EFI_STATUS Close(EFI_FILE_PROTOCOL* self) {
  --machine->disks.open_files;
  delete &FileOf(self);
  return EFI_SUCCESS;
}

EFI_STATUS Delete(EFI_FILE_PROTOCOL* self) {
  const File& file = FileOf(self);
  const bool deleted =
      !Fails() && !file.volume->undeletable.contains(file.path) && file.volume->files.erase(file.path) != 0;
  Close(self);
  return deleted ? EFI_SUCCESS : kDeleteFailed;
}

// False for an error; otherwise `size` is what will be moved.
bool BeginTransfer(UINTN* size) {
  if (*size > kLargestTransfer) return false;
  if (!Fails()) return true;
  *size /= 2;
  return machine->disks.fails_by_halves;
}

EFI_STATUS ReadSome(EFI_FILE_PROTOCOL* self, UINTN* size, void* buffer) {
  if (!BeginTransfer(size)) return EFI_DEVICE_ERROR;
  File& file = FileOf(self);
  const ByteView bytes = Clip(ByteView(file.Content()), file.position, *size);
  CopyBytes({static_cast<UINT8*>(buffer), *size}, bytes);
  *size = bytes.size();
  file.position += *size;
  return EFI_SUCCESS;
}

EFI_STATUS WriteSome(EFI_FILE_PROTOCOL* self, UINTN* size, const void* buffer) {
  if (!BeginTransfer(size)) return EFI_DEVICE_ERROR;
  File& file = FileOf(self);
  file.Content().resize(std::max(file.Content().size(), file.position + *size));
  CopyBytes(ByteSpan(file.Content()).subspan(file.position), ViewOf(buffer, *size));
  file.position += *size;
  return EFI_SUCCESS;
}

EFI_STATUS GetPosition(EFI_FILE_PROTOCOL* self, UINT64* position) {
  if (Fails()) return EFI_DEVICE_ERROR;
  *position = FileOf(self).position;
  return EFI_SUCCESS;
}

EFI_STATUS SetPosition(EFI_FILE_PROTOCOL* self, UINT64 position) {
  if (Fails()) return EFI_DEVICE_ERROR;
  FileOf(self).position = position == kEndOfFile ? FileOf(self).Content().size() : position;
  return EFI_SUCCESS;
}

EFI_STATUS Flush(EFI_FILE_PROTOCOL* /*self*/) { return Fails() ? EFI_DEVICE_ERROR : EFI_SUCCESS; }

EFI_FILE_PROTOCOL* NewFile(Volume& volume, const std::string& path) {
  ++machine->disks.open_files;
  const EFI_FILE_PROTOCOL protocol{0,           Open,        Close, Delete, ReadSome, WriteSome,
                                   GetPosition, SetPosition, {},    {},     Flush};
  return &(new File{protocol, &volume, path})->protocol;
}

EFI_STATUS OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root) {
  if (Fails()) return EFI_DEVICE_ERROR;
  *root = NewFile(machine->disks.volumes[reinterpret_cast<Device*>(self)->index], "");
  return EFI_SUCCESS;
}

}  // namespace

void ConnectDisks() {
  machine->images.handles.remove_if([](const Handle& handle) {
    return !handle.protocols.empty() && handle.protocols[0].first == EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::kGuid;
  });
  devices.clear();
  for (const Volume& volume : machine->disks.volumes) {
    // A PCI node, the bus's node, and the end.
    devices.push_back(
        {{0, OpenVolume}, devices.size(), {{{1, 1, {4}}, {3, volume.bus, {4}}, {0x7F, 0xFF, {4}}}}, {}});
    Device& device = devices.back();
    Handle& handle = machine->AddHandle(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL::kGuid, &device.protocol);
    handle.protocols.emplace_back(EFI_DEVICE_PATH_PROTOCOL::kGuid, device.path.data());
    device.image.DeviceHandle = &handle;
  }
}

EFI_HANDLE Machine::ImageOnVolume(UINTN index) {
  return &AddHandle(EFI_LOADED_IMAGE_PROTOCOL::kGuid, &devices[index].image);
}

}  // namespace sim
