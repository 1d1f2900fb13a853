// Where the settings come from: the settings variable, once, or else the caller's text.
#pragma once

#include <span>

#include "platform/uefi.h"

// When the caller's text is used it is normalised in place, and `size` becomes its new length.
void LoadSettingsText(CHAR8* text, UINT32* size);

// True when the last settings could not be read for lack of memory. An update would then run by other
// rules than it was given, and might write what they protect.
bool AreSettingsLost();

// For a new start, whose settings are the defaults until it loads others.
void ForgetLostSettings();
