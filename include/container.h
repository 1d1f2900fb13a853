// A package container: an area reserved in an image and filled by the packer.
#pragma once

#include "platform/bytes.h"

struct VELPAK_HEADER {
  std::array<UINT8, 16> Signature;
  UINT32 Capacity;
  UINT32 DataSize;  // 0: the container is empty.
};

template <UINT32 Room>
struct alignas(16) VELPAK_CONTAINER {
  VELPAK_HEADER Header;
  UINT8 Data[Room];
};

static_assert(offsetof(VELPAK_HEADER, Capacity) == 0x10 && offsetof(VELPAK_HEADER, DataSize) == 0x14);
static_assert(offsetof(VELPAK_CONTAINER<1>, Data) == 0x18);

// The one place where a container's signature stands in the file as it is searched for.
template <UINT32 Room>
consteval VELPAK_HEADER EmptyHeader(const CHAR8 (&signature)[17]) {
  VELPAK_HEADER header{{}, Room, 0};
  std::copy_n(signature, header.Signature.size(), header.Signature.begin());
  return header;
}

// The payload; nothing when the header claims more than the container can hold.
template <UINT32 Room>
std::optional<ByteView> PayloadOf(const VELPAK_CONTAINER<Room>& container) {
  return Slice(Clip(ByteView(container.Data), 0, container.Header.Capacity), 0, container.Header.DataSize);
}
