#include "driver/core/strings.h"

#include "platform/pool.h"

namespace {

constexpr std::u16string_view kHexDigits = u"0123456789abcdef";

template <class View>
View NextToken(View& rest, View delimiters) {
  rest.remove_prefix(std::min(rest.find_first_not_of(delimiters), rest.size()));
  const View token = rest.substr(0, rest.find_first_of(delimiters));
  rest.remove_prefix(token.size());
  return token;
}

template <class View>
View Trim(View text, typename View::value_type c) {
  while (text.starts_with(c)) text.remove_prefix(1);
  while (text.ends_with(c)) text.remove_suffix(1);
  return text;
}

template <class View>
bool IsPrefixNoCase(View prefix, View text) {
  const auto same = [](auto left, auto right) { return ToLower(left) == ToLower(right); };
  return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), same);
}

}  // namespace

UINT64 AsciiDecToUint64(std::string_view text) {
  constexpr UINT64 kLargest = ~UINT64{0};
  UINT64 value = 0;
  for (const CHAR8 c : AsciiStrTrimChar(text, ' ')) {
    if (c < '0' || c > '9') break;
    const UINT64 digit = c - '0';
    if (value > (kLargest - digit) / 10) return kLargest;
    value = value * 10 + digit;
  }
  return value;
}

UINT32 StrHexToUint32(std::u16string_view text) {
  UINT32 value = 0;
  for (const CHAR16 c : text) {
    const UINTN digit = kHexDigits.find(ToLower(c));
    if (digit == kHexDigits.npos) return 0;
    value = value << 4 | digit;
  }
  return value;
}

bool IsHexNumber(std::u16string_view text) {
  return !text.empty() &&
         std::ranges::all_of(text, [](CHAR16 c) { return kHexDigits.find(ToLower(c)) != kHexDigits.npos; });
}

std::string_view AsciiStrTok(std::string_view& rest, std::string_view delimiters) {
  return NextToken(rest, delimiters);
}

std::u16string_view StrTok(std::u16string_view& rest, std::u16string_view delimiters) {
  return NextToken(rest, delimiters);
}

std::string_view AsciiStrTrimChar(std::string_view text, CHAR8 c) { return Trim(text, c); }
std::u16string_view StrTrimChar(std::u16string_view text, CHAR16 c) { return Trim(text, c); }

bool AsciiStrPrefixCmpNoCase(std::string_view prefix, std::string_view text) {
  return IsPrefixNoCase(prefix, text);
}

bool StrPrefixCmpNoCase(std::u16string_view prefix, std::u16string_view text) {
  return IsPrefixNoCase(prefix, text);
}

bool StrEqualNoCase(std::u16string_view left, std::u16string_view right) {
  return left.size() == right.size() && IsPrefixNoCase(left, right);
}

std::span<CHAR8> AsciiStrReplaceAll(std::span<CHAR8> text, std::string_view find, CHAR8 replacement) {
  UINTN length = 0;
  for (std::string_view rest(text.data(), text.size()); !rest.empty();) {
    const bool found = !find.empty() && rest.starts_with(find);
    text[length++] = found ? replacement : rest.front();
    rest.remove_prefix(found ? find.size() : 1);
  }
  return text.first(length);
}

CHAR16* AllocateText(std::u16string_view text) {
  const ByteSpan block = AllocateZeroPool((text.size() + 1) * sizeof(CHAR16));
  CopyBytes(block, ViewOf(text.data(), text.size() * sizeof(CHAR16)));
  return reinterpret_cast<CHAR16*>(block.data());
}
