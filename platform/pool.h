// Pool memory. A failed allocation is a span, or a buffer, without an address.
#pragma once

#include <memory>

#include "platform/bytes.h"

// For the few blocks that globals hold: a global cannot have a destructor here.
ByteSpan AllocatePool(UINTN size, EFI_MEMORY_TYPE type = EfiBootServicesData);
ByteSpan AllocateZeroPool(UINTN size);
ByteSpan AllocateCopyPool(ByteView bytes, EFI_MEMORY_TYPE type = EfiBootServicesData);
void FreePoolAndNull(ByteSpan& block);

struct PoolDeleter {
  void operator()(void* block) const;
};

template <class T>
using PoolPtr = std::unique_ptr<T, PoolDeleter>;

// Owns a pool block until the end of its scope.
class PoolBuffer {
 public:
  PoolBuffer() = default;
  explicit PoolBuffer(ByteSpan block) : data_(block.data()), size_(block.size()) {}

  explicit operator bool() const { return data_ != nullptr; }
  ByteSpan Bytes() const { return {data_.get(), data_ ? size_ : 0}; }

  // Hands the block to a caller who will free it.
  UINT8* Release() { return data_.release(); }

 private:
  PoolPtr<UINT8> data_;
  UINTN size_ = 0;
};
