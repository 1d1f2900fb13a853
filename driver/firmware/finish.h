// Function 16h: the tool is done, and the firmware shuts the machine down, reboots it or does nothing.
#pragma once

#include "platform/uefi.h"

constexpr UINT8 kActionNothing = 0;
constexpr UINT8 kActionShutdown = 1;
constexpr UINT8 kActionReboot = 2;

constexpr UINT8 kFlashHalted = 0;
constexpr UINT8 kFlashEntire = 1;
constexpr UINT8 kFlashPartial = 2;

// What 16h will send after a road that did not fail. They start at 0.
struct FinishParameters {
  UINT8 ClearCmos;
  UINT8 AfterFlashAction;
  UINT8 FlashCompleteState;
};

FinishParameters FinishParametersSet();
void SetFinishParameters(const FinishParameters& parameters);

// The secure-flash functions and their override setting number the actions another way: 0 is S3, 1 reboot,
// 2 shutdown and 3 nothing.
constexpr UINT8 ActionFromSecureCode(UINT32 code, UINT8 otherwise) {
  if (code <= 1) return kActionReboot;
  if (code == 2) return kActionShutdown;
  return code == 3 ? kActionNothing : otherwise;
}

// As the driver was loaded: nothing to send.
void ForgetFinishParameters();

// Sends 16h, as the road's own call does for Dovrin. The override setting acts only on a 16h that follows a
// road that ended well, never on one sent while a road is under way or after it failed.
bool Ulvis_16h();

// A front end's 16h: refused while a road runs, whose action is not settled yet.
bool FuncUlvis_16h();

const CHAR16* AfterFlashActionName(UINT8 action);
void LogFinishParameters(const CHAR16* heading, UINT8 clear_cmos, UINT8 action, UINT8 complete);
