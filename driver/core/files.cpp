#include "driver/core/files.h"

#include "driver/core/log.h"
#include "driver/core/volume.h"

namespace {

constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 kCreate = kReadWrite | EFI_FILE_MODE_CREATE;

// Some firmware fails on larger transfers.
constexpr UINTN kTransferLimit = 0x100000;

struct FileCloser {
  void operator()(EFI_FILE_PROTOCOL* file) const { file->Close(file); }
};

using File = std::unique_ptr<EFI_FILE_PROTOCOL, FileCloser>;

struct Opened {
  EFI_STATUS status;
  File file;
};

Text16<512> PathOf(const CHAR16* name) {
  return Text16<512>::Formatted(u"%s\\%s", g_wszShellCurDir.View(), name);
}

Opened OpenPath(const CHAR16* path, UINT64 mode, UINT64 attributes) {
  EFI_FILE_PROTOCOL* root = GetRootDirectory();
  EFI_FILE_PROTOCOL* file = nullptr;
  const EFI_STATUS status = root != nullptr ? root->Open(root, &file, path, mode, attributes) : EFI_NO_MEDIA;
  return {status, File(IsError(status) ? nullptr : file)};
}

Opened Open(const CHAR16* name, UINT64 mode) {
  // Without a name the path would be the directory's own.
  if (TextOf(name).empty()) return {EFI_INVALID_PARAMETER, nullptr};
  return OpenPath(PathOf(name).chars, mode, 0);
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

}  // namespace

bool LoadFileToBuffer(const CHAR16* name, void** buffer, UINT32* size) {
  const auto [status, file] = Open(name, EFI_FILE_MODE_READ);
  if (!file) {
    LogDetail(u"Open file [%s] fail - %r\n", PathOf(name).View(), status);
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

bool ReplaceFile(const CHAR16* name, ByteView content) {
  return DeleteFileByName(name) && BufferToFile(name, content.data(), content.size());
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

bool IsFileAbsent(const CHAR16* name) { return Open(name, EFI_FILE_MODE_READ).status == EFI_NOT_FOUND; }

bool CreateDirectory(const CHAR16* path) {
  return OpenPath(path, kCreate, EFI_FILE_DIRECTORY).file != nullptr;
}
