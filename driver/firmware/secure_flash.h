// Functions 48h and 4Ch, by which the firmware checks and installs an image itself; and whether it has them.
#pragma once

#include "platform/bytes.h"

// Set by the probes, and never cleared. Any answer but "not supported" counts as support.
extern bool g_SecurePlatform;
extern bool g_bOemSecurePlatform;

// False when the probe could not be made: that is no answer, and the caller must not take it for one.
bool IsSecurePlatformCheck();
bool IsOemSecurePlatformCheck();

// Whether the firmware has UEFI Secure Boot, switched on or not.
bool IsSecureBootSupported();

// 48h. When the firmware accepts the capsule, the code of the action that it asks for.
std::optional<UINT8> SMI_SecureCapsuleFlash(ByteView capsule);

enum class OemPhase : UINT8 { kUpdate = 0, kVerify = 1 };

struct OEM_SECURE_FLASH_RESULT {
  UINT8 Action;
  bool ImageValid;
  bool ContinueAllowed;
  bool UpdateDone;
};

// 4Ch.
std::optional<OEM_SECURE_FLASH_RESULT> SMI_OemSecureFlash(ByteView image, OemPhase phase);
