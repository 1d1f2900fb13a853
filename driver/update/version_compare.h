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

// A version that the firmware forbids to write again may be in the flash with old blocks after it, where a
// cut or a failed write left it. Whether the firmware takes the version from the flash or from its running
// copy is not known, so this reads back (14h, no write) each block that the plan would write, and tells
// whether each holds the prepared image.
bool DoesFlashHoldPreparedImage();
