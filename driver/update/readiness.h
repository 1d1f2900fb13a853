// Whether an update may start at all.
#pragma once

// The firmware's common-flash policy and the secure-image rule. Once it has passed it checks no more, until
// ForgetReadiness.
bool InitialSmi();

// For a new start, for new settings, or for the image of a new road: the next InitialSmi asks again.
void ForgetReadiness();

// Whether a road may run: the driver has started, no road has taken that start, its settings were read, and
// their retry count lets the firmware be called. False with a line for the user.
bool CheckDriverIsReady();

// Whether a command that calls the firmware may run; false with a line for the user.
bool CheckDriverIsStarted();
