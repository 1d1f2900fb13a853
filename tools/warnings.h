// What the packer warns of: lines of a settings text that the tool ignores, and a firmware image that it
// refuses. It packs them all the same, since a stored settings file may rely on lines that do nothing.
#pragma once

#include <string>
#include <vector>

// Each names its line and what the tool makes of it.
std::vector<std::string> SettingsWarnings(std::string_view text);

std::vector<std::string> FirmwareWarnings(std::string_view image);
