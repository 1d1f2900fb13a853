// Functions 1Fh, 1Ah and 19h: telling the firmware what the tool is doing.
#pragma once

#include "platform/uefi.h"

// The codes of 1Fh.
enum ApStep : UINT32 {
  kApTerminate,
  kApLaunch,
  kBeforeRead,
  kBeforeWrite,
  kBeforeEcWrite,
  kBeforeDialog,
  kAfterDialog,
};

bool FuncUlvis_1Fh(UINT32 code);

// Waits for a key, between two notifications. Returns its character, or 0 when it has none.
CHAR16 WaitAnyKey();

// Asks for a key pressed from now on; true when it is this lower-case letter, in either case.
bool WaitForLetter(CHAR16 letter);

enum class FlashPhase : UINT8 { kBefore = 1, kAfter = 2 };
enum class FlashResult : UINT8 { kNone = 0, kWritten = 1, kNotWritten = 2 };

// 1Ah. A firmware without the function counts as agreeing.
bool SMI_OemOdmCustom2(FlashPhase phase, FlashResult result);

// 19h: hands over the maker's extra commands, and keeps the firmware's answers.
bool FuncUlvis_19h();
