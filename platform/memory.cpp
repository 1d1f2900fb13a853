#include "platform/memory.h"

#include <bit>

namespace {

// Every x86-64 processor has SSE2, and UEFI hands it over switched on.
using Lanes = char __attribute__((vector_size(16), aligned(1), may_alias));
constexpr UINTN kLanes = sizeof(Lanes);

Lanes Load(const UINT8* at) { return *reinterpret_cast<const Lanes*>(at); }
Lanes Spread(UINT8 value) { return Lanes{} + static_cast<char>(value); }

// One bit for each of the 16 places where the two agree.
UINT32 Agree(Lanes left, Lanes right) { return __builtin_ia32_pmovmskb128(left == right); }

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
  while (size - at >= kLanes && Agree(Load(a + at), Load(b + at)) == 0xFFFF) at += kLanes;
  while (at < size && a[at] == b[at]) ++at;
  return at < size ? a[at] - b[at] : 0;
}

// Sifts 16 places at a time by the pattern's first and last byte, and compares only what passes.
const UINT8* SearchMem(const UINT8* data, UINTN size, const UINT8* pattern, UINTN pattern_size) {
  if (pattern_size == 0) return data;
  if (pattern_size > size) return nullptr;
  const UINTN tail = pattern_size - 1;
  const UINTN places = size - tail;
  const Lanes first = Spread(pattern[0]);
  const Lanes last = Spread(pattern[tail]);
  UINTN at = 0;
  for (; places - at >= kLanes; at += kLanes) {
    UINT32 passed = Agree(Load(data + at), first) & Agree(Load(data + at + tail), last);
    for (; passed != 0; passed &= passed - 1) {
      const UINT8* candidate = data + at + std::countr_zero(passed);
      if (CompareMem(candidate, pattern, pattern_size) == 0) return candidate;
    }
  }
  for (; at < places; ++at) {
    if (CompareMem(data + at, pattern, pattern_size) == 0) return data + at;
  }
  return nullptr;
}
