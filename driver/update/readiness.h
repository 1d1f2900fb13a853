// Whether an update may start at all.
#pragma once

// The firmware's common-flash policy and the secure-image rule. Once it has passed it checks no more, until
// ForgetReadiness.
bool InitialSmi();

// For a new start, or for new settings: the next InitialSmi asks the firmware again.
void ForgetReadiness();

// Cleared when a start begins, and set when it has succeeded.
void SetDriverStarted(bool started);

// An update has gone past its readiness check: the next needs a new start.
void UseDriverStart();

// Whether an update may run: the driver has started, and no update has used that start; it has its image
// buffers and its settings. False with a line for the user.
bool CheckDriverIsReady();

// Whether a command that calls the firmware may run; false with a line for the user.
bool CheckDriverIsStarted();
