// The parsed settings.
#pragma once

#include "driver/settings/ini_record.h"

extern INI_SETTING g_sIniSetting;

// Sets the built-in defaults.
void InitialIniSettings();

// Lays the stored settings text over the record.
void LoadIniSettings();

// Whether [Region] asks for any region, whatever the firmware's filter lets through.
bool DoSettingsSelectRegion();
