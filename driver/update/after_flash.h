// What follows an update: the pause, and the action that function 16h will carry.
#pragma once

#include "driver/firmware/finish.h"

// As an argument of SetStatus_16h: no value of the caller's own.
constexpr UINT8 kKeep = 0xEF;

// The action is derived afresh each time: from the settings, then the options, then the firmware's
// common-flash answer, then the argument. After a failed write it changes nothing until the next start.
void SetStatus_16h(UINT8 clear_cmos, UINT8 action, UINT8 complete);

// After the firmware has installed an image itself: its action code counts, unless an option overrules it.
void SetStatusFromFirmware(UINT8 firmware_action);

// Waits for a key when [FlashComplete] Pause is on.
void PauseAfterFlash();

// For a front end whose update did not succeed, after its own failure line: what the user is to do now.
// After a failed write, not to turn the machine off and to run the tool again; and, unless the road has said
// so, where the settings came from.
void ExplainFailedUpdate();
