// Text of a fixed capacity, always terminated. What does not fit is cut.
#pragma once

#include <algorithm>

#include "platform/format.h"

// N counts the NUL. The layout is that of a plain array, so shared records can hold one.
template <class Char, UINTN N>
struct Text {
  static constexpr UINTN kMaxLength = N - 1;

  Char chars[N];

  // From text of either width; 16-bit characters are narrowed to their low byte. The rest is zero.
  static Text From(FormatArg text) { return Formatted(u"%s", text); }

  template <class... Args>
  static Text Formatted(Format format, Args... args) {
    Text text{};
    text.Append(format, args...);
    return text;
  }

  template <class... Args>
  void Append(Format format, Args... args) {
    const auto room = std::span<Char>(chars).subspan(View().size());
    if constexpr (sizeof(Char) == 1) {
      AsciiSPrint(room, format, {args...});
    } else {
      UnicodeSPrint(room, format, {args...});
    }
  }

  std::basic_string_view<Char> View() const { return {chars, std::find(chars, chars + kMaxLength, Char{})}; }
  bool Empty() const { return chars[0] == 0; }
};

template <UINTN N>
using Text8 = Text<CHAR8, N>;
template <UINTN N>
using Text16 = Text<CHAR16, N>;

// A caller's terminated text; a null pointer is an empty one.
template <class Char>
std::basic_string_view<Char> TextOf(const Char* text) {
  return text != nullptr ? std::basic_string_view<Char>(text) : std::basic_string_view<Char>();
}
