// The formatter: %s and %a (text), %c, %d, %x, %X, %r (a status by name) and %%, with a width, the flags
// 0 and -, and the sizes l and ll.
//
// Arguments carry their own type, so a number prints at its real width and a text in its real encoding
// whatever the format claims. An argument that is missing or of the wrong kind prints as "?".
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/uefi.h"

// Only a constant can become a format: the compiler rejects text that comes from outside.
struct Format {
  consteval Format(const CHAR16* literal) : text(literal) {}
  const CHAR16* text;
};

struct FormatArg {
  enum class Kind : UINT8 { kNumber, kAscii, kUnicode };

  template <std::integral T>
  FormatArg(T value) : kind(Kind::kNumber), size(sizeof(T)), number(value) {
    if constexpr (std::is_signed_v<T>) negative = value < 0;
  }
  FormatArg(std::string_view view) : kind(Kind::kAscii), size(view.size()), text(view.data()) {}
  FormatArg(std::u16string_view view) : kind(Kind::kUnicode), size(view.size()), text(view.data()) {}
  FormatArg(const CHAR8* string) : FormatArg(std::string_view(string != nullptr ? string : "")) {}
  FormatArg(const CHAR16* string) : FormatArg(std::u16string_view(string != nullptr ? string : u"")) {}

  Kind kind;
  bool negative = false;
  UINTN size;  // Bytes of a number, characters of a text.
  union {
    UINT64 number;
    const void* text;
  };
};

using FormatArgs = std::initializer_list<FormatArg>;

// Both cut the result to fit with its NUL, and return its length. 8-bit output takes each character's
// low byte.
UINTN UnicodeSPrint(std::span<CHAR16> out, Format format, FormatArgs args);
UINTN AsciiSPrint(std::span<CHAR8> out, Format format, FormatArgs args);
