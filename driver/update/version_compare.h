// Comparing a new firmware version with the running one.
#pragma once

#include <string_view>

enum class VersionResult {
  kNewer,
  kEqual,
  kOlder,
  kNotComparable,
  kSameNotAllowed,
  kBadFormat,
  kFirmwareSilent,
  kFirmwareRefused,
};

// Asks the firmware first when the switches say so, and then compares by numbers or by the settings' mask.
VersionResult VersionCmp(std::string_view new_version, std::string_view current);
