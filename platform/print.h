// Console output. A line feed without a carriage return before it goes out as CR LF.
#pragma once

#include "platform/format.h"

enum class Colors : UINT8 {
  kWhiteOnBlack = 0x0F,
  kWhiteOnBlue = 0x1F,
  kWhiteOnRed = 0x4F,
  kWhiteOnGrey = 0x7F,
};

void SetColors(Colors colors);
void MoveCursor(UINTN column, UINTN row);

// Prints text of any length as it stands.
void PrintText(std::u16string_view text);

// Formats at most 320 characters.
void PrintArgs(Format format, FormatArgs args);

template <class... Args>
void Print(Format format, Args... args) {
  PrintArgs(format, {args...});
}
