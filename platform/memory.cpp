#include "platform/memory.h"

#include <algorithm>

namespace {

// Every x86-64 processor has SSE2, and UEFI hands it over switched on.
using Lanes = char __attribute__((vector_size(16)));
constexpr UINTN kLanes = sizeof(Lanes);
constexpr UINTN kStride = 4 * kLanes;

Lanes Load(const UINT8* at) {
  Lanes lanes;
  __builtin_memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

Lanes Spread(UINT8 value) { return Lanes{} + static_cast<char>(value); }

// All ones in each lane where the two agree.
Lanes Agree(Lanes left, Lanes right) { return left == right; }

// One bit for each lane.
UINT32 Bits(Lanes lanes) { return __builtin_ia32_pmovmskb128(lanes); }

}  // namespace

// Eight bytes a step: no slower on hardware, and an emulator runs a string instruction step by step.
void CopyMem(void* to, const void* from, UINTN size) {
  if (reinterpret_cast<UINTN>(to) - reinterpret_cast<UINTN>(from) < size) {
    // A forward copy would overwrite bytes that it has yet to read.
    while (size-- > 0) static_cast<volatile UINT8*>(to)[size] = static_cast<const UINT8*>(from)[size];
    return;
  }
  UINTN words = size / 8;
  UINTN rest = size % 8;
  if (words != 0) asm volatile("rep movsq" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
  if (rest != 0) asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(rest) : : "memory");
}

void SetMem(void* to, UINTN size, UINT8 value) {
  const UINT64 word = value * UINT64{0x0101010101010101};
  UINTN words = size / 8;
  UINTN rest = size % 8;
  if (words != 0) asm volatile("rep stosq" : "+D"(to), "+c"(words) : "a"(word) : "memory");
  if (rest != 0) asm volatile("rep stosb" : "+D"(to), "+c"(rest) : "a"(word) : "memory");
}

int CompareMem(const void* left, const void* right, UINTN size) {
  const auto* a = static_cast<const UINT8*>(left);
  const auto* b = static_cast<const UINT8*>(right);
  UINTN at = 0;
  const auto same = [a, b](UINTN offset) { return Agree(Load(a + offset), Load(b + offset)); };
  for (; size - at >= kStride; at += kStride) {
    if (Bits(same(at) & same(at + kLanes) & same(at + 2 * kLanes) & same(at + 3 * kLanes)) != 0xFFFF) break;
  }
  while (at < size && a[at] == b[at]) ++at;
  return at < size ? a[at] - b[at] : 0;
}

// Sifts 64 places at a time by the pattern's first and last byte, and looks closer only when one passes.
const UINT8* SearchMem(const UINT8* data, UINTN size, const UINT8* pattern, UINTN pattern_size) {
  if (pattern_size == 0) return data;
  if (pattern_size > size) return nullptr;
  const UINTN tail = pattern_size - 1;
  const UINT8* const end = data + size - tail;
  const Lanes first = Spread(pattern[0]);
  const Lanes last = Spread(pattern[tail]);
  const auto sift = [=](const UINT8* at) { return Agree(Load(at), first) & Agree(Load(at + tail), last); };
  for (const UINT8* at = data; at != end;) {
    const UINTN places = std::min<UINTN>(end - at, kStride);
    if (places == kStride &&
        Bits(sift(at) | sift(at + kLanes) | sift(at + 2 * kLanes) | sift(at + 3 * kLanes)) == 0) {
      at += kStride;
      continue;
    }
    for (const UINT8* const stop = at + places; at != stop; ++at) {
      if (*at == pattern[0] && CompareMem(at, pattern, pattern_size) == 0) return at;
    }
  }
  return nullptr;
}
