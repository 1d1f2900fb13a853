// The tool's part where the firmware installs an image itself.
#pragma once

#include "platform/bytes.h"

// kToolMayFlash: the signature is not valid, but the firmware lets the tool write the image.
enum class OemOutcome { kInstalled, kFailed, kToolMayFlash };

// Has the firmware verify the file, and then install it.
OemOutcome RunOemSecureFlash(ByteView file);

// When [SecureUpdate] viaESP is on, stores the capsule on the first SATA volume, else the first USB one.
bool SetCapsule_viaESP(ByteView capsule);

// With viaESP on, false, with a line for the user, when there is no volume for the capsule or no temporary
// name for it there. Asked before any step of the capsule way.
bool FindCapsuleVolume();
