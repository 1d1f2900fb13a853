#include "driver/settings/ini_text.h"

#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/settings/ini_keys.h"
#include "platform/pool.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

ByteSpan g_pbyIniBuffer;
UINTN g_IniSize;

std::string_view TakeLine(std::string_view& rest) {
  const std::string_view line = rest.substr(0, rest.find('\n'));
  rest.remove_prefix(std::min(line.size() + 1, rest.size()));
  return line;
}

std::string_view SkipIndent(std::string_view line) {
  while (line.starts_with(' ') || line.starts_with('\t')) line.remove_prefix(1);
  return line;
}

// Whether a line starts with a name and then a certain character.
bool StartsWithName(std::string_view line, std::string_view name, CHAR8 end) {
  return line.size() > name.size() && line[name.size()] == end && AsciiStrPrefixCmpNoCase(name, line);
}

// Never writes more than it has read, so `out` may trail the line in the same buffer.
CHAR8* NormaliseLine(std::string_view line, CHAR8* out) {
  const CHAR8* const start = out;
  bool in_value = false;
  for (const CHAR8 c : AsciiStrTrimChar(line.substr(0, line.find('\0')), ' ')) {
    if (c == ' ' && out != start && out[-1] == '=') continue;
    if (c == '=') {
      while (out != start && out[-1] == ' ') --out;
      in_value = true;
    }
    *out++ = in_value ? c : ToLower(c);
  }
  return out;
}

}  // namespace

std::span<CHAR8> NormaliseIniText(std::span<CHAR8> text) {
  CHAR8* out = text.data();
  CHAR8* const end = out + text.size();
  for (std::string_view rest(text.data(), text.size()); !rest.empty();) {
    const std::string_view line = TakeLine(rest);
    if (line.starts_with(';')) continue;
    out = NormaliseLine(line, out);
    // Only a last line that came without a line feed can lack the room for one.
    if (out != end) *out++ = '\n';
  }
  std::fill(out, end, '\0');
  return text.first(out - text.data());
}

bool StoreIniText(std::string_view text) {
  if (g_pbyIniBuffer.size() <= text.size()) {
    LogDetail(u"Allocate memory\n");
    const ByteSpan larger = AllocatePool(text.size() + 1);
    if (larger.empty()) return false;
    FreePoolAndNull(g_pbyIniBuffer);
    g_pbyIniBuffer = larger;
  }
  CopyBytes(g_pbyIniBuffer, ViewOf(text));
  g_IniSize = text.size();
  if (!text.empty() && !text.ends_with('\n')) g_pbyIniBuffer[g_IniSize++] = '\n';
  return true;
}

void FreeIniText() {
  FreePoolAndNull(g_pbyIniBuffer);
  g_IniSize = 0;
}

std::string_view GetIniText() { return {reinterpret_cast<const CHAR8*>(g_pbyIniBuffer.data()), g_IniSize}; }

std::optional<std::string_view> FindIniSection(std::string_view section) {
  std::string_view rest = GetIniText();
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  while (!rest.empty()) {
    const std::string_view line = SkipIndent(TakeLine(rest));
    if (!line.starts_with('[') || !StartsWithName(line.substr(1), section, ']')) continue;
    std::string_view later = rest;
    while (!later.empty() && !SkipIndent(later).starts_with('[')) TakeLine(later);
    return rest.substr(0, rest.size() - later.size());
  }
  return std::nullopt;
}

std::string_view GetIniString(std::string_view section_lines, std::string_view key) {
  while (!key.empty() && !section_lines.empty()) {
    std::string_view line = SkipIndent(TakeLine(section_lines));
    if (!StartsWithName(line, key, '=')) continue;
    line = line.substr(0, std::min(line.find('\r'), IniValue::kMaxLength));
    // The value ends at a further '='.
    AsciiStrTok(line, "=");
    return AsciiStrTok(line, "=");
  }
  return {};
}

UINT32 GetIniInt(std::string_view section_lines, std::string_view key, UINT32 fallback) {
  const std::string_view value = GetIniString(section_lines, key);
  return value.empty() ? fallback : static_cast<UINT32>(AsciiDecToUint64(value));
}

Text16<1026> GetMessageString(std::string_view key, const CHAR16* fallback) {
  auto value = IniValue::From(GetIniString(FindIniSection(kMessageSection).value_or(""), key));
  if (value.Empty()) return Text16<1026>::From(fallback);
  std::span<CHAR8> text(value.chars, value.View().size());
  text = AsciiStrReplaceAll(AsciiStrReplaceAll(text, "\\r", '\r'), "\\n", '\n');
  return Text16<1026>::Formatted(u"%a\n", AsciiStrTrimChar({text.data(), text.size()}, '"'));
}
