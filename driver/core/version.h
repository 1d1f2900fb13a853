#pragma once

#include "platform/uefi.h"

constexpr const CHAR16* kDriverVersion = u"1.00.27";
constexpr const CHAR16* kLauncherVersion = u"1.2y";
constexpr const CHAR16* kVersionSuffix = u"00";
