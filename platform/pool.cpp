#include "platform/pool.h"

#include "platform/services.h"

ByteSpan AllocatePool(UINTN size, EFI_MEMORY_TYPE type) {
  void* block = nullptr;
  // An empty block needs an address too, or it would read as a failure.
  if (IsError(gBS->AllocatePool(type, std::max<UINTN>(size, 1), &block))) return {};
  return {static_cast<UINT8*>(block), size};
}

ByteSpan AllocateZeroPool(UINTN size) {
  const ByteSpan block = AllocatePool(size);
  FillBytes(block, 0);
  return block;
}

ByteSpan AllocateCopyPool(ByteView bytes, EFI_MEMORY_TYPE type) {
  const ByteSpan block = AllocatePool(bytes.size(), type);
  CopyBytes(block, bytes);
  return block;
}

void FreePoolAndNull(ByteSpan& block) {
  if (block.data() != nullptr) gBS->FreePool(block.data());
  block = {};
}

void PoolDeleter::operator()(void* block) const { gBS->FreePool(block); }
