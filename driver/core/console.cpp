#include "driver/core/console.h"

#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/core/version.h"
#include "platform/pool.h"

namespace {

constexpr UINTN kColumns = 80;
constexpr UINTN kSliceLength = 300;
constexpr std::u16string_view kLineEnds = u"\r\n";

void PrintUtilityHdr(const CHAR16* version, bool with_suffix) {
  Print(u"\n\n                Quenra PEMROX (PMX) Version %s%s%s\n"
        u"         Firmware update tool for Ulvis platforms, by Quenra.\n\n\n",
        version, with_suffix ? u"." : u"", with_suffix ? kVersionSuffix : u"");
}

}  // namespace

void PrintLongTextArgs(Format format, FormatArgs args) {
  CHAR16 buffer[4096];
  const std::u16string_view text(buffer, UnicodeSPrint(buffer, format, args));
  for (UINTN at = 0; at < text.size(); at += kSliceLength) PrintText(text.substr(at, kSliceLength));
}

bool Refuse(const CHAR16* reason) {
  Print(u"Error: %s\n", reason);
  LogDetail(u"Error: %s\n", reason);
  return false;
}

CHAR16* CenterTextLines(std::u16string_view text) {
  UINTN rows = 0;
  for (auto rest = text; !StrTok(rest, kLineEnds).empty();) ++rows;
  auto* centred = reinterpret_cast<CHAR16*>(AllocateZeroPool((rows * kColumns + 1) * sizeof(CHAR16)).data());
  if (centred == nullptr) return nullptr;
  for (CHAR16* row = centred; rows > 0; --rows, row += kColumns) {
    const auto line = StrTok(text, kLineEnds).substr(0, kColumns);
    std::fill_n(row, kColumns, u' ');
    std::copy(line.begin(), line.end(), row + (kColumns - line.size()) / 2);
    row[kColumns - 1] = u'\n';
  }
  return centred;
}

void PrintUtilityHdr_Efi() { PrintUtilityHdr(kDriverVersion, true); }

void PrintUtilityHdr_Launcher(BOOLEAN with_suffix) { PrintUtilityHdr(kLauncherVersion, with_suffix == 1); }
