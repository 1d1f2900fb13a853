// Bounds-checked access to bytes. All parsing of outside input goes through these few readers; offsets
// and sizes are 64 bits wide so that sums of 32-bit fields cannot wrap.
#pragma once

#include <algorithm>
#include <bit>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "platform/memory.h"

static_assert(std::endian::native == std::endian::little, "records are read by copying their bytes");

using ByteView = std::span<const UINT8>;
using ByteSpan = std::span<UINT8>;

// A caller's pointer and size; a null pointer has no bytes.
inline ByteView ViewOf(const void* data, UINTN size) {
  return {static_cast<const UINT8*>(data), data != nullptr ? size : 0};
}

inline ByteView ViewOf(std::string_view text) { return ViewOf(text.data(), text.size()); }

template <class Record>
ByteView BytesOf(const Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>);
  return ViewOf(&record, sizeof record);
}

// Exactly that range, or nothing.
inline std::optional<ByteView> Slice(ByteView bytes, UINT64 offset, UINT64 size) {
  if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
  return bytes.subspan(offset, size);
}

// As much of that range as there is.
template <class Byte>
std::span<Byte> Clip(std::span<Byte> bytes, UINT64 offset, UINT64 size = ~UINT64{0}) {
  bytes = bytes.subspan(std::min<UINT64>(offset, bytes.size()));
  return bytes.first(std::min<UINT64>(size, bytes.size()));
}

// Copies as much as fits.
inline void CopyBytes(ByteSpan to, ByteView from) {
  std::copy_n(from.data(), std::min(to.size(), from.size()), to.data());
}

inline void FillBytes(ByteSpan to, UINT8 value) { std::fill_n(to.data(), to.size(), value); }

inline bool SameBytes(ByteView left, ByteView right) {
  return left.size() == right.size() && std::equal(left.data(), left.data() + left.size(), right.data());
}

// A number or packed record at any alignment.
template <class Record>
std::optional<Record> Read(ByteView bytes, UINT64 offset = 0) {
  const auto raw = Slice(bytes, offset, sizeof(Record));
  if (!raw) return std::nullopt;
  Record record;
  __builtin_memcpy(&record, raw->data(), sizeof record);
  return record;
}

// Records up to an end marker, the end of the bytes or the end of the storage. Writes only those.
template <class Record, UINTN N, class IsEnd>
std::span<const Record> ReadList(ByteView bytes, Record (&storage)[N], IsEnd is_end) {
  UINTN count = 0;
  for (; count < N; ++count) {
    const auto record = Read<Record>(bytes, count * sizeof(Record));
    if (!record || is_end(*record)) break;
    storage[count] = *record;
  }
  return {storage, count};
}

// The 8-bit text at an offset. It ends at a NUL, at the limit or where the bytes end.
inline std::string_view ReadText(ByteView bytes, UINT64 offset, UINTN limit) {
  const ByteView field = Clip(bytes, offset, limit);
  const std::string_view text(reinterpret_cast<const CHAR8*>(field.data()), field.size());
  return text.substr(0, text.find('\0'));
}

inline bool HoldsAt(ByteView bytes, UINT64 offset, ByteView pattern) {
  return SameBytes(Clip(bytes, offset, pattern.size()), pattern);
}

inline UINT32 SumOfBytes(ByteView bytes) {
  UINT32 sum = 0;
  for (const UINT8 byte : bytes) sum += byte;
  return sum;
}

// The offset of the first occurrence.
inline std::optional<UINTN> FindSignature(ByteView bytes, ByteView pattern) {
  const UINT8* found = SearchMem(bytes.data(), bytes.size(), pattern.data(), pattern.size());
  if (found == nullptr) return std::nullopt;
  return found - bytes.data();
}

template <class Header>
struct FoundRecord {
  UINTN offset;
  Header header;
  ByteView rest;  // All that follows the header.
};

// The first record that starts with a signature; nothing when its header is cut off.
template <class Header>
std::optional<FoundRecord<Header>> FindRecord(ByteView bytes, ByteView signature) {
  const auto offset = FindSignature(bytes, signature);
  const auto header = offset ? Read<Header>(bytes, *offset) : std::nullopt;
  if (!header) return std::nullopt;
  return FoundRecord<Header>{*offset, *header, bytes.subspan(*offset + sizeof(Header))};
}

// Turns "#NAME" into the bytes $NAME. The application file is itself searched for records, so their
// signatures must not stand in it; the volatile keeps the compiler from putting them there after all.
template <UINTN N>
std::array<UINT8, N - 1> Signature(const CHAR8 (&text)[N]) {
  const volatile UINT8 dollar = '$';
  std::array<UINT8, N - 1> signature{};
  std::copy_n(text, N - 1, signature.begin());
  signature[0] = dollar;
  return signature;
}
