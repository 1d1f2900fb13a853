// What the driver can read as a settings text: 8-bit characters with LF or CR LF line ends, where a run of
// CRs before a LF is one line end. Such a text may end in NULs, as a terminator or padding, and holds none
// before them. A text saved as UTF-16, or with CR line ends alone, would read as no settings at all, and
// every check would fall back to its default; a CR inside a line would end its value there. The packer and
// the driver both refuse such a text instead. A comment line that a LF ends is dropped whole, CRs and all;
// but an editor shows a lone CR as a line end, so one that a key or a section follows would seem to start a
// line of its own, which the driver drops. Such a CR is refused too.
#pragma once

#include <algorithm>
#include <string_view>

#include "platform/uefi.h"

struct SETTINGS_TEXT_FAULT {
  const CHAR8* found;  // Null when the text can be read.
  UINTN offset;
};

// Whether a line holds a CR that is not part of its line end.
constexpr bool HasStrayCr(std::string_view line, bool ended) {
  const UINTN cr = line.find('\r');
  if (cr == line.npos) return false;
  if (!ended) return true;
  const bool lone = line.find_first_not_of('\r', cr) != line.npos;
  return lone && (!line.starts_with(';') || line.find_first_of("=[", cr) != line.npos);
}

constexpr SETTINGS_TEXT_FAULT FindSettingsTextFault(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return {"a UTF-16 byte-order mark", 0};
  text = text.substr(0, text.find_last_not_of('\0') + 1);
  for (UINTN start = 0; start < text.size();) {
    const UINTN end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    const UINTN cr = line.find('\r');
    const bool stray = HasStrayCr(line, end < text.size());
    const UINTN nul = line.find('\0');
    if (nul != line.npos && (!stray || nul < cr)) return {"a NUL, as UTF-16 text does,", start + nul};
    if (stray) return {"a CR without a LF", start + cr};
    start = end + 1;
  }
  return {nullptr, 0};
}
