// What the compiler and the standard library's headers call by name. The sanitised host builds leave
// this file out, so that the sanitiser's own versions watch every copy.
#include "platform/memory.h"

extern "C" {

void* memmove(void* to, const void* from, UINTN size) {
  CopyMem(to, from, size);
  return to;
}

void* memcpy(void* to, const void* from, UINTN size) { return memmove(to, from, size); }

void* memset(void* to, int value, UINTN size) {
  SetMem(to, size, static_cast<UINT8>(value));
  return to;
}

int memcmp(const void* left, const void* right, UINTN size) { return CompareMem(left, right, size); }

const void* memchr(const void* data, int value, UINTN size) {
  const auto wanted = static_cast<UINT8>(value);
  return SearchMem(static_cast<const UINT8*>(data), size, &wanted, 1);
}

UINTN strlen(const char* text) {
  UINTN length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // extern "C"

// NOLINTBEGIN(bugprone-reserved-identifier): the library's hook for a string_view position out of range.
namespace std {
void __throw_out_of_range_fmt(const char*, ...) { __builtin_trap(); }
}  // namespace std
// NOLINTEND(bugprone-reserved-identifier)
