// What the driver shows on the 80-column console beyond plain lines.
#pragma once

#include "platform/print.h"

void PrintLongTextArgs(Format format, FormatArgs args);

// Like Print, for up to 4095 characters.
template <class... Args>
void PrintLongText(Format format, Args... args) {
  PrintLongTextArgs(format, {args...});
}

// Prints a frame in white on red. Its rows are 80 characters each, without line ends: the console wraps.
template <class... Args>
void ShowErrorBox(Format rows, Args... args) {
  SetColors(Colors::kWhiteOnRed);
  PrintLongText(rows, args...);
  SetColors(Colors::kWhiteOnBlack);
  Print(u"\r\n");
}

// Tells the user, and the log, why an update will not be started. Always false.
bool Refuse(const CHAR16* reason);

// A new pool text with each non-empty line centred in a row of 79 columns and a line feed.
CHAR16* CenterTextLines(std::u16string_view text);

// The tool's header, with the driver's version or the launcher's.
void PrintUtilityHdr_Efi();
void PrintUtilityHdr_Launcher(BOOLEAN with_suffix);
