// Where the settings come from: the settings variable, once, or else the caller's text.
#pragma once

#include <span>

#include "platform/uefi.h"

// When the caller's text is used it is normalised in place, and `size` becomes its new length.
void LoadSettingsText(CHAR8* text, UINT32* size);

// True when the last settings could not be read, or when this start found a settings variable that the
// running operating system could have set. An update would then run by other rules than it was given, and
// might write what they protect.
bool AreSettingsLost();

// For a new start, whose settings are the defaults until it loads others, and which the settings variable
// may direct, whatever an earlier start did with it.
void ForgetSettingsSources();

// For a road that ended well: the settings variable that directed it has done its work, and goes.
void DeleteUsedSettingsVariable();

// For an update that was refused or did not end well, once in a start: when its settings came from the
// variable, readable or not, that it stays and how to delete it; or that the variable was refused.
void ExplainSettingsVariable();
