#include "driver/firmware/low_memory.h"

#include <utility>

#include "platform/services.h"

namespace {

constexpr UINT64 k16MiB = 0x1000000;

UINTN PagesFor(UINTN size) { return std::max<UINTN>((size + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE, 1); }

}  // namespace

LowBuffer::LowBuffer(UINTN size, UINT64 ceiling) : LowBuffer(size, ceiling, Fill::kZeros) {}

LowBuffer::LowBuffer(UINTN size, UINT64 ceiling, Fill fill) : size_(size) {
  UINT64 address = ceiling - 1;
  status_ = gBS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, PagesFor(size), &address);
  if (IsError(status_)) return;
  if (address == 0) gBS->FreePages(address, PagesFor(size));
  address_ = static_cast<UINT32>(address);
  if (fill == Fill::kZeros) FillBytes(Bytes(), 0);
}

LowBuffer::LowBuffer(LowBuffer&& other) noexcept
    : address_(std::exchange(other.address_, 0)), size_(other.size_), status_(other.status_) {}

LowBuffer::~LowBuffer() {
  if (address_ != 0) gBS->FreePages(address_, PagesFor(size_));
}

// The copy covers the whole buffer, so it needs no zeros first.
LowBuffer CopyBelow4G(ByteView bytes) {
  LowBuffer copy(bytes.size(), k4GiB, LowBuffer::Fill::kNone);
  CopyBytes(copy.Bytes(), bytes);
  return copy;
}

LowBuffer AllocatePageBelow16M() { return LowBuffer(EFI_PAGE_SIZE, k16MiB); }

LowData::LowData(ByteView data) {
  const auto address = reinterpret_cast<UINT64>(data.data());
  if (address != 0 && address < k4GiB && data.size() <= k4GiB - address) {
    address_ = static_cast<UINT32>(address);
  } else {
    copy_.emplace(CopyBelow4G(data));
  }
}
