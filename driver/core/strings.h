// Parsing and comparing text. Only the letters A to Z have a case.
#pragma once

#include "platform/text.h"

template <class Char>
constexpr Char ToLower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Leading blanks, then digits up to the first other character. All ones when the number is too large.
UINT64 AsciiDecToUint64(std::string_view text);

// Hexadecimal digits only, of which the last eight count. Any other character makes the value 0.
UINT32 StrHexToUint32(std::u16string_view text);

// At least one character, and hexadecimal digits only: what StrHexToUint32 reads in full.
bool IsHexNumber(std::u16string_view text);

// Takes the next token off the front of `rest`; empty when there is none. A run of delimiters is one
// separator.
std::string_view AsciiStrTok(std::string_view& rest, std::string_view delimiters);
std::u16string_view StrTok(std::u16string_view& rest, std::u16string_view delimiters);

// Without the leading and the trailing run of a character.
std::string_view AsciiStrTrimChar(std::string_view text, CHAR8 c);
std::u16string_view StrTrimChar(std::u16string_view text, CHAR16 c);

bool AsciiStrPrefixCmpNoCase(std::string_view prefix, std::string_view text);
bool StrPrefixCmpNoCase(std::u16string_view prefix, std::u16string_view text);
bool StrEqualNoCase(std::u16string_view left, std::u16string_view right);

// Replaces each occurrence, left to right, by one character, and returns the text that remains.
std::span<CHAR8> AsciiStrReplaceAll(std::span<CHAR8> text, std::string_view find, CHAR8 replacement);

// The low byte of each character, for a name or a version.
inline Text8<256> UnicodeToAsciiCopy(std::u16string_view text) { return Text8<256>::From(text); }

// A terminated copy in the pool for a front end to free; null without memory.
CHAR16* AllocateText(std::u16string_view text);
