#include "tools/warnings.h"

#include <algorithm>
#include <optional>

#include "driver/settings/ini_keys.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class Takes { kFlag, kNumber, kText };

bool SameName(std::string_view left, std::string_view right) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return std::ranges::equal(left, right, {}, lower, lower);
}

bool IsListKey(const IniList& list, std::string_view section, std::string_view key) {
  if (!SameName(list.section, section)) return false;
  for (UINT32 slot = 0; slot < list.count; ++slot) {
    if (SameName(KeyOf(list, slot).View(), key)) return true;
  }
  return false;
}

// What the driver reads the key of that section as, if it reads it at all.
std::optional<Takes> WhatKeyTakes(std::string_view section, std::string_view key) {
  if (SameName(section, kMessageSection)) return Takes::kText;
  for (const IniKey& known : kIniKeys) {
    if (!SameName(known.section, section) || !SameName(known.key, key)) continue;
    if (known.flag != nullptr) return Takes::kFlag;
    return known.number != nullptr ? Takes::kNumber : Takes::kText;
  }
  if (IsListKey(kForceTypeKeys, section, key)) return Takes::kFlag;
  if (std::ranges::any_of(kIniLists, [&](const IniList& list) { return IsListKey(list, section, key); })) {
    return Takes::kText;
  }
  return std::nullopt;
}

bool IsKnownSection(std::string_view section) {
  const auto named = [section](const auto& entry) { return SameName(entry.section, section); };
  return SameName(section, kMessageSection) || named(kForceTypeKeys) ||
         std::ranges::any_of(kIniKeys, named) || std::ranges::any_of(kIniLists, named);
}

// The driver trims blanks, and skips indenting tabs too.
std::string_view Trimmed(std::string_view text, const char* leading = " ") {
  text.remove_prefix(std::min(text.find_first_not_of(leading), text.size()));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// As the driver reads it: after the run of '=' that ends the key, up to the next '='.
std::string_view ValueOf(std::string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of("= ", line.find('=')), line.size()));
  return Trimmed(line.substr(0, line.find('=')));
}

// An empty value leaves the setting as it is.
bool IsValueTaken(Takes takes, std::string_view value) {
  if (takes == Takes::kText) return true;
  if (value.find_first_not_of("0123456789") != value.npos) return false;
  const std::string_view significant = value.substr(std::min(value.find_first_not_of('0'), value.size()));
  return takes == Takes::kNumber || significant.empty() || significant == "1";
}

std::optional<std::string> JudgeValue(Takes takes, std::string_view key, std::string_view value) {
  if (IsValueTaken(takes, value)) return std::nullopt;
  const char* what = takes == Takes::kFlag ? " takes 0 or 1, not " : " takes a decimal number, not ";
  return std::string(key) + what + std::string(value);
}

std::string UnknownSection(std::string_view header) {
  return "the tool knows no section " + std::string(header) + ", and ignores its lines";
}

std::optional<std::string> JudgeKey(const std::optional<std::string_view>& section, std::string_view line) {
  const std::string_view key = Trimmed(line.substr(0, line.find('=')));
  if (!section) return std::string(key) + " stands before any section, and the tool ignores it";
  const auto takes = WhatKeyTakes(*section, key);
  if (takes) return JudgeValue(*takes, key, ValueOf(line));
  return "[" + std::string(*section) + "] has no key " + std::string(key) + ", and the tool ignores it";
}

}  // namespace

std::vector<std::string> SettingsWarnings(std::string_view text) {
  std::vector<std::string> warnings;
  std::optional<std::string_view> section;
  bool known = true;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  for (std::size_t number = 1; !text.empty(); ++number) {
    std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    if (line.starts_with(';')) continue;
    line = Trimmed(line.substr(0, line.find('\r')), " \t");
    std::optional<std::string> warning;
    if (line.starts_with('[')) {
      const std::size_t end = line.find(']');
      section = line.substr(1, end - 1);
      known = end != line.npos && IsKnownSection(*section);
      if (!known) warning = UnknownSection(line.substr(0, end == line.npos ? end : end + 1));
    } else if (known && line.find('=') != line.npos) {
      warning = JudgeKey(section, line);
    }
    if (warning) warnings.push_back("line " + std::to_string(number) + ": " + *warning);
  }
  return warnings;
}

std::vector<std::string> FirmwareWarnings(std::string_view image) {
  if (image.empty() || image.find("$KOLV") != image.npos) return {};
  return {"the firmware image has no version table ($KOLV), so the tool will refuse it"};
}
