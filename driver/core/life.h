// The life of one start of the driver: from DriverInit through its one road. Each slot that starts a road,
// changes what a road reads, or depends on how the last road ended asks here.
#pragma once

#include "platform/uefi.h"

enum class Life : UINT8 {
  kNotStarted,     // Loaded, or the last DriverInit failed.
  kStarted,        // A road may run.
  kRoadRunning,    // Every slot that would change what the road reads refuses.
  kRoadEndedWell,  // The after-flash action may follow the settings' override.
  kRoadRefused,    // It ended before its first write.
  kRoadFailed,     // A write, or a step after one, failed: nothing may reboot into the flash.
};

Life DriverLife();

// Whether a DriverInit has succeeded since the last one began.
bool IsDriverStarted();

// DriverInit begins as not started, and is started once it has succeeded.
void ForgetLife();
void NoteDriverStarted();

// A road that passed its checks takes the start; what refuses it before leaves the life as it was.
void NoteRoadRunning();
// The running road made a call that may change the flash or the EC: from now on it can fail, and can no
// longer be refused.
void NoteWriteSent();
// Nothing may reboot into a half-written flash: this ends the road as failed, so that until the next start
// 16h carries no action and the halted state, whatever was set before or is set after.
void NoteWriteFailed();
// A running road ends well, or badly: as refused before its first write, as failed after it. A failed one
// stays failed until the next start.
void NoteRoadEndedWell();
void NoteRoadEndedBadly();

// True while a road runs, with one line in the log: the slot is then to change nothing and return.
bool RefuseDuringRoad(const CHAR16* slot);
