// The embedded controller's update, in one call or in pieces of 64 KiB.
#pragma once

#include "platform/bytes.h"

// With their EC-only switch on, `file` is the EC image; otherwise they send the one that is loaded.
bool EcForceFlash(ByteView file);
bool EcForceFlashWithPercentage(ByteView file);

// False, with a line for the user, when a secure image's marker cleared an EC-only update: that input
// is no EC image, and no firmware update was asked for.
bool CheckEcOnlyUpdate();

// The EC step after the firmware write, of the shell road and of the secure road. True also when there
// is nothing to do.
bool FunctionsAfterFlash();
bool FunctionsAfterFlash_S();
