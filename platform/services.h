// The firmware's service tables, and typed access to its protocols.
#pragma once

#include "platform/uefi.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;

// An image's entry point calls this before anything else.
void SaveServices(EFI_HANDLE image, EFI_SYSTEM_TABLE* system);

template <class Protocol>
EFI_STATUS LocateProtocol(Protocol*& instance) {
  return gBS->LocateProtocol(&Protocol::kGuid, nullptr, reinterpret_cast<void**>(&instance));
}

template <class Protocol>
EFI_STATUS HandleProtocol(EFI_HANDLE handle, Protocol*& instance) {
  return gBS->HandleProtocol(handle, &Protocol::kGuid, reinterpret_cast<void**>(&instance));
}
