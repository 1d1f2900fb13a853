#include "platform/print.h"

#include "platform/services.h"

namespace {

constexpr UINTN kPrintLimit = 320;

}  // namespace

void SetColors(Colors colors) { gST->ConOut->SetAttribute(gST->ConOut, static_cast<UINTN>(colors)); }

void MoveCursor(UINTN column, UINTN row) { gST->ConOut->SetCursorPosition(gST->ConOut, column, row); }

void PrintText(std::u16string_view text) {
  CHAR16 previous = 0;
  while (!text.empty()) {
    const auto piece = text.substr(0, kPrintLimit);
    text.remove_prefix(piece.size());
    CHAR16 expanded[2 * kPrintLimit + 1];
    UINTN length = 0;
    for (const CHAR16 c : piece) {
      if (c == u'\n' && previous != u'\r') expanded[length++] = u'\r';
      expanded[length++] = previous = c;
    }
    expanded[length] = 0;
    gST->ConOut->OutputString(gST->ConOut, expanded);
  }
}

void PrintArgs(Format format, FormatArgs args) {
  CHAR16 text[kPrintLimit + 1];
  PrintText({text, UnicodeSPrint(text, format, args)});
}
