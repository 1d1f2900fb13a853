#include "driver/core/files.h"

#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/core/volume.h"
#include "platform/print.h"

namespace {

constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 kCreate = kReadWrite | EFI_FILE_MODE_CREATE;

// Some firmware fails on larger transfers.
constexpr UINTN kTransferLimit = 0x100000;

constexpr UINTN kTemporaryNames = 16;

struct FileCloser {
  void operator()(EFI_FILE_PROTOCOL* file) const { file->Close(file); }
};

using File = std::unique_ptr<EFI_FILE_PROTOCOL, FileCloser>;

struct Opened {
  EFI_STATUS status;
  File file;
};

// A path cut to fit would name another file.
std::optional<Text16<512>> PathOf(const CHAR16* name) {
  const auto directory = g_wszShellCurDir.View();
  if (directory == kLostDirectory || directory.size() + 1 + TextOf(name).size() > Text16<512>::kMaxLength) {
    return std::nullopt;
  }
  return Text16<512>::Formatted(u"%s\\%s", directory, name);
}

Opened OpenPath(const CHAR16* path, UINT64 mode, UINT64 attributes) {
  EFI_FILE_PROTOCOL* root = GetRootDirectory();
  EFI_FILE_PROTOCOL* file = nullptr;
  const EFI_STATUS status = root != nullptr ? root->Open(root, &file, path, mode, attributes) : EFI_NO_MEDIA;
  return {status, File(IsError(status) ? nullptr : file)};
}

Opened Open(const CHAR16* name, UINT64 mode) {
  const auto path = PathOf(name);
  // Without a name the path would be the directory's own.
  if (TextOf(name).empty() || !path) return {EFI_INVALID_PARAMETER, nullptr};
  return OpenPath(path->chars, mode, 0);
}

// `transfer` is the file's Read or Write.
template <class Transfer, class Byte>
bool TransferAll(const File& file, Transfer transfer, std::span<Byte> bytes) {
  for (UINTN done = 0; done < bytes.size(); done += kTransferLimit) {
    const auto piece = Clip(bytes, done, kTransferLimit);
    UINTN size = piece.size();
    if (transfer(file.get(), &size, piece.data()) != EFI_SUCCESS || size != piece.size()) return false;
  }
  return true;
}

std::optional<UINT32> SizeOf(const File& file) {
  UINT64 size = 0;
  if (IsError(file->SetPosition(file.get(), kEndOfFile)) || IsError(file->GetPosition(file.get(), &size)) ||
      IsError(file->SetPosition(file.get(), 0)) || size > 0xFFFFFFFF) {
    return std::nullopt;
  }
  return size;
}

// In the same directory, and a name that no file has: nothing of the user's is overwritten. Runs that were
// cut can leave every name taken, and only the user can tell whether such a file still matters.
std::optional<Text16<512>> TemporaryNameFor(const CHAR16* name) {
  bool all_taken = true;
  for (UINTN i = 0; i < kTemporaryNames; ++i) {
    const auto temporary = Text16<512>::Formatted(u"%s.%d.tmp", name, i);
    const EFI_STATUS status = Open(temporary.chars, EFI_FILE_MODE_READ).status;
    if (status == EFI_NOT_FOUND) return temporary;
    all_taken = all_taken && !IsError(status);
  }
  const auto path = PathOf(name);
  if (all_taken && path) {
    Print(u"Error: No name is free: delete %s.0.tmp to .%d.tmp.\n", path->View(), kTemporaryNames - 1);
  }
  return std::nullopt;
}

// A file is renamed by giving it an information record with another name, which must not be taken.
bool RenameFile(const CHAR16* from, const CHAR16* to) {
  const auto target = PathOf(to);
  const File file = Open(from, kReadWrite).file;
  const EFI_GUID& guid = EFI_FILE_INFO::kGuid;
  UINTN size = 0;
  if (!target || !file || file->GetInfo(file.get(), &guid, &size, nullptr) != EFI_BUFFER_TOO_SMALL ||
      size < sizeof(EFI_FILE_INFO)) {
    return false;
  }
  const ByteView name = ViewOf(target->chars, (target->View().size() + 1) * sizeof(CHAR16));
  const PoolBuffer info(AllocateZeroPool(std::max(size, sizeof(EFI_FILE_INFO) + name.size())));
  if (!info || IsError(file->GetInfo(file.get(), &guid, &size, info.Bytes().data()))) return false;
  auto& record = *reinterpret_cast<EFI_FILE_INFO*>(info.Bytes().data());
  record.Size = sizeof record + name.size();
  CopyBytes(info.Bytes().subspan(sizeof record), name);
  return !IsError(file->SetInfo(file.get(), &guid, record.Size, &record));
}

}  // namespace

bool LoadFileToBuffer(const CHAR16* name, void** buffer, UINT32* size) {
  const auto [status, file] = Open(name, EFI_FILE_MODE_READ);
  if (!file) {
    const auto path = PathOf(name);
    LogDetail(u"Open file [%s] fail - %r\n", path ? path->View() : TextOf(name), status);
    return false;
  }
  const auto file_size = SizeOf(file);
  if (!file_size) return false;
  if (size != nullptr) *size = *file_size;
  if (buffer == nullptr) return true;
  PoolBuffer content(AllocatePool(*file_size));
  if (!content || !TransferAll(file, file->Read, content.Bytes())) return false;
  *buffer = content.Release();
  return true;
}

PoolBuffer ReadFile(const CHAR16* name) {
  void* data = nullptr;
  UINT32 size = 0;
  return LoadFileToBuffer(name, &data, &size) ? PoolBuffer({static_cast<UINT8*>(data), size}) : PoolBuffer();
}

bool BufferToFile(const CHAR16* name, const void* buffer, UINT32 size) {
  if (buffer == nullptr && size != 0) return false;
  const File file = Open(name, kCreate).file;
  return file && TransferAll(file, file->Write, ViewOf(buffer, size)) && !IsError(file->Flush(file.get()));
}

// UEFI cannot rename onto a name that is taken, so the old file goes only once the new one is whole.
bool ReplaceFile(const CHAR16* name, ByteView content) {
  const auto temporary = TemporaryNameFor(name);
  if (!temporary) return false;
  if (!BufferToFile(temporary->chars, content.data(), content.size()) || !DeleteFileByName(name)) {
    DeleteFileByName(temporary->chars);
    return false;
  }
  if (RenameFile(temporary->chars, name)) return true;
  Print(u"Error: the new content of %s is kept in %s\n", name, temporary->chars);
  return false;
}

bool AppendToFile(const CHAR16* name, ByteView content) {
  const File file = Open(name, kCreate).file;
  return file && !IsError(file->SetPosition(file.get(), kEndOfFile)) &&
         TransferAll(file, file->Write, content);
}

bool DeleteFileByName(const CHAR16* name) {
  auto [status, file] = Open(name, kReadWrite);
  if (!file) return status == EFI_NOT_FOUND;
  // Delete closes the file, and reports one that stays with a mere warning.
  EFI_FILE_PROTOCOL* doomed = file.release();
  return doomed->Delete(doomed) == EFI_SUCCESS;
}

bool HasTemporaryName(const CHAR16* name) { return TemporaryNameFor(name).has_value(); }

bool IsFileAbsent(const CHAR16* name) { return Open(name, EFI_FILE_MODE_READ).status == EFI_NOT_FOUND; }

bool CreateDirectory(const CHAR16* path) {
  return OpenPath(path, kCreate, EFI_FILE_DIRECTORY).file != nullptr;
}

WorkingPlace CurrentWorkingPlace() { return {WorkingVolumeImage(), g_wszShellCurDir}; }

// FAT ignores case.
bool IsWorkingPlace(const WorkingPlace& place) {
  return place.image == WorkingVolumeImage() &&
         StrEqualNoCase(place.directory.View(), g_wszShellCurDir.View());
}
