// Memory that the firmware can address. Ulvis takes addresses as 32 bits, while the pool, the stack and a
// caller's data may all lie above 4 GiB; the firmware would then flash, or overwrite, unrelated memory.
// These two types are the only source of the addresses that go into registers.
#pragma once

#include "platform/bytes.h"

constexpr UINT64 k4GiB = 0x100000000;

// Zeroed pages, owned until the end of the scope.
class LowBuffer {
 public:
  explicit LowBuffer(UINTN size, UINT64 ceiling = k4GiB);
  LowBuffer(LowBuffer&& other) noexcept;
  ~LowBuffer();

  explicit operator bool() const { return address_ != 0; }
  ByteSpan Bytes() const { return {reinterpret_cast<UINT8*>(UINTN{address_}), address_ != 0 ? size_ : 0}; }
  UINT32 Address() const { return address_; }

  // The allocation's own status: a page at address 0 is granted, but of no use.
  EFI_STATUS Status() const { return status_; }

 private:
  friend LowBuffer CopyBelow4G(ByteView bytes);
  enum class Fill : bool { kNone, kZeros };

  LowBuffer(UINTN size, UINT64 ceiling, Fill fill);

  UINT32 address_ = 0;
  UINTN size_;
  EFI_STATUS status_;
};

// For a block that the firmware may answer in.
LowBuffer CopyBelow4G(ByteView bytes);

LowBuffer AllocatePageBelow16M();

// Data that the firmware only reads: where it is, if that is low enough, and otherwise a copy.
class LowData {
 public:
  explicit LowData(ByteView data);

  explicit operator bool() const { return Address() != 0; }
  UINT32 Address() const { return copy_ ? copy_->Address() : address_; }

 private:
  UINT32 address_ = 0;
  std::optional<LowBuffer> copy_;
};
