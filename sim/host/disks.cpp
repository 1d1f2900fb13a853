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
bool Fails() {
  Disks& disks = machine->disks;
  if (disks.powerless) return true;
  if (!disks.operations.Fails()) return false;
  if (disks.cuts_power) {
    disks.powerless = true;
    machine->firmware.dead = true;
    if (disks.at_cut) disks.at_cut();
  }
  return true;
}

std::string LowerCase(const CHAR16* name) {
  std::string path;
  for (; *name != 0; ++name) path += static_cast<char>(std::tolower(*name & 0xFF));
  return path;
}

UINT64 UsedBytes(const Volume& volume) {
  UINT64 used = 0;
  for (const auto& [path, content] : volume.files) used += content.size();
  return used;
}

EFI_FILE_PROTOCOL* NewFile(Volume& volume, const std::string& path);

EFI_STATUS Open(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** file, const CHAR16* name, UINT64 mode,
                UINT64 attributes) {
  if (Fails()) return EFI_DEVICE_ERROR;
  Volume& volume = *FileOf(self).volume;
  const std::string path = LowerCase(name);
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
  // Once the power is gone, nothing moves.
  const bool powerless = machine->disks.powerless;
  if (!Fails()) return true;
  *size /= 2;
  return machine->disks.fails_by_halves && !powerless;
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
  if (file.volume->good_writes == 0) {
    ++file.volume->failed_writes;
    *size = 0;
    return EFI_DEVICE_ERROR;
  }
  --file.volume->good_writes;
  const UINT64 growth = std::max(file.Content().size(), file.position + *size) - file.Content().size();
  if (UsedBytes(*file.volume) + growth > file.volume->capacity) {
    *size = 0;
    return EFI_VOLUME_FULL;
  }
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

// Only the file information record, and of it only the size and the name.
EFI_STATUS GetInfo(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN* size, void* buffer) {
  if (Fails()) return EFI_DEVICE_ERROR;
  if (*type != EFI_FILE_INFO::kGuid) return EFI_UNSUPPORTED;
  const File& file = FileOf(self);
  const std::string name = file.path.substr(file.path.rfind('\\') + 1);
  const UINTN needed = sizeof(EFI_FILE_INFO) + (name.size() + 1) * sizeof(CHAR16);
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  const bool directory = file.volume->directories.contains(file.path);
  const EFI_FILE_INFO record{
      needed, file.Content().size(), file.Content().size(), {}, directory ? EFI_FILE_DIRECTORY : 0};
  CopyBytes({static_cast<UINT8*>(buffer), *size}, ViewOf(&record, sizeof record));
  const std::u16string wide(name.begin(), name.end());
  CopyBytes({static_cast<UINT8*>(buffer) + sizeof record, *size - sizeof record},
            ViewOf(wide.c_str(), needed - sizeof record));
  *size = needed;
  return EFI_SUCCESS;
}

// Renames, as FAT does: the name is from the root when it starts with a backslash, and else from the
// file's directory; a name that is taken is refused.
EFI_STATUS SetInfo(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN size, const void* buffer) {
  if (Fails()) return EFI_DEVICE_ERROR;
  if (size < sizeof(EFI_FILE_INFO) + sizeof(CHAR16)) return EFI_BAD_BUFFER_SIZE;
  File& file = FileOf(self);
  EFI_FILE_INFO record{};
  CopyBytes(ByteSpan(reinterpret_cast<UINT8*>(&record), sizeof record), ViewOf(buffer, sizeof record));
  const auto name =
      std::span(static_cast<const CHAR16*>(buffer), size / sizeof(CHAR16)).subspan(sizeof record / 2);
  if (*type != EFI_FILE_INFO::kGuid || size < record.Size ||
      std::find(name.begin(), name.end(), 0) == name.end() || record.FileSize != file.Content().size()) {
    return EFI_INVALID_PARAMETER;
  }
  Volume& volume = *file.volume;
  const std::string relative = LowerCase(name.data());
  const std::string path =
      relative.starts_with('\\') ? relative : file.path.substr(0, file.path.rfind('\\') + 1) + relative;
  if (path == file.path) return EFI_SUCCESS;
  const std::string parent = path.substr(0, path.rfind('\\'));
  if (!volume.renames || volume.directories.contains(file.path)) return EFI_UNSUPPORTED;
  if (volume.files.contains(path) || volume.directories.contains(path)) return EFI_ACCESS_DENIED;
  if (!parent.empty() && !volume.directories.contains(parent)) return EFI_NOT_FOUND;
  volume.files[path] = std::move(volume.files[file.path]);
  volume.files.erase(file.path);
  file.path = path;
  return EFI_SUCCESS;
}

EFI_FILE_PROTOCOL* NewFile(Volume& volume, const std::string& path) {
  ++machine->disks.open_files;
  const EFI_FILE_PROTOCOL protocol{0,           Open,        Close,   Delete,  ReadSome, WriteSome,
                                   GetPosition, SetPosition, GetInfo, SetInfo, Flush};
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
