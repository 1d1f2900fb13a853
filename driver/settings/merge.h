// From the parsed settings and the firmware's defaults to the functional-switch record.
#pragma once

#include "driver/core/switches.h"
#include "driver/settings/ini_settings.h"

// Some switches are only ever set here, or only cleared, so a merge builds on the one before it.
void ApplyIniToFunctionalSwitch(FUNCTIONAL_SWITCH& to, const FIRMWARE_SWITCH_DEFAULTS& firmware,
                                const INI_SETTING& ini);
