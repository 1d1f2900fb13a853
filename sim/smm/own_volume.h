// Small files in the root of the volume that an EFI helper was loaded from.
#pragma once

#include "platform/bytes.h"
#include "platform/services.h"

namespace sim {

// Calls `use` with the open file, and returns what it says.
template <class Use>
bool WithOwnFile(const CHAR16* name, UINT64 mode, Use use) {
  EFI_LOADED_IMAGE_PROTOCOL* image = nullptr;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* volume = nullptr;
  EFI_FILE_PROTOCOL* root = nullptr;
  if (IsError(HandleProtocol(gImageHandle, image)) || IsError(HandleProtocol(image->DeviceHandle, volume)) ||
      IsError(volume->OpenVolume(volume, &root))) {
    return false;
  }
  EFI_FILE_PROTOCOL* file = nullptr;
  const bool done = !IsError(root->Open(root, &file, name, mode, 0)) && use(file);
  if (file != nullptr) file->Close(file);
  root->Close(root);
  return done;
}

inline bool ReadOwnFile(const CHAR16* name, void* to, UINTN size) {
  return WithOwnFile(name, EFI_FILE_MODE_READ, [&](EFI_FILE_PROTOCOL* file) {
    UINTN read = size;
    return !IsError(file->Read(file, &read, to)) && read == size;
  });
}

inline bool WriteOwnFile(const CHAR16* name, ByteView content) {
  return WithOwnFile(name, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE,
                     [&](EFI_FILE_PROTOCOL* file) {
                       UINTN size = content.size();
                       return !IsError(file->Write(file, &size, content.data()));
                     });
}

}  // namespace sim
