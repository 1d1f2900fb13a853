// The settings text: its normal form, the driver's copy of it, and the lookups in that copy.
#pragma once

#include <optional>

#include "platform/text.h"

// Room for any value.
using IniValue = Text8<1024>;

// Drops comment lines, lowers the case of section and key names, and removes the blanks around lines and
// around '='. Works in place, fills the rest with zeros, and returns the part in use.
std::span<CHAR8> NormaliseIniText(std::span<CHAR8> text);

// Makes a normalised text the one that the lookups read. False without memory.
bool StoreIniText(std::string_view text);
void FreeIniText();
std::string_view GetIniText();

// The lines from a section's first header up to the next header. Names are compared without case.
std::optional<std::string_view> FindIniSection(std::string_view section);

// The value of the first line with that key; empty when there is none.
std::string_view GetIniString(std::string_view section_lines, std::string_view key);

UINT32 GetIniInt(std::string_view section_lines, std::string_view key, UINT32 fallback);

// The message of [MessageStringTable] with that key and a line feed, or else the fallback as it stands.
Text16<1026> GetMessageString(std::string_view key, const CHAR16* fallback);
