// What the driver can read as a settings text: 8-bit characters with LF or CR LF line ends. Such a text
// may end in NULs, as a terminator or padding, and holds none before them. A text saved as UTF-16, or with
// CR line ends alone, would read as no settings at all, and every check would fall back to its default;
// the packer and the driver both refuse it instead.
#pragma once

#include <string_view>

#include "platform/uefi.h"

struct SETTINGS_TEXT_FAULT {
  const CHAR8* found;  // Null when the text can be read.
  UINTN offset;
};

constexpr SETTINGS_TEXT_FAULT FindSettingsTextFault(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return {"a UTF-16 byte-order mark", 0};
  text = text.substr(0, text.find_last_not_of('\0') + 1);
  for (UINTN at = 0; at < text.size(); ++at) {
    if (text[at] == '\0') return {"a NUL, as UTF-16 text does,", at};
    if (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n')) return {"a CR without a LF", at};
  }
  return {nullptr, 0};
}
