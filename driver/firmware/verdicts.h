// Functions 44h, 45h and 49h: the firmware's say on an update, and its factory copy.
#pragma once

#include "platform/bytes.h"

struct COMMON_FLASH_INFO {
  UINT8 AcPresent;
  UINT8 DcPresent;
  UINT8 DcLevel;
  std::string_view CurVer;
  std::string_view NewVer;
  std::string_view CurModel;
  std::string_view NewModel;
};

// The last answer to 44h.
extern bool g_bCommonFlashAllowed;
extern UINT16 g_wCommonFlashMsgNumber;
extern UINT16 g_wCommonFlashAction;

// How a 44h call ended. Without its page, or without an attempt (a retry count of 0), nothing was asked.
enum class PolicyCall { kAnswered, kNotAnswered, kNoPage, kNoAttempt };

// 44h. The answer, whatever it said, is in the globals above.
PolicyCall SMI_FlashByBiosCheck(const COMMON_FLASH_INFO& info, ByteView tokens);

// 45h: whether the firmware accepts a new version; nothing when it gave no valid answer.
std::optional<bool> SMI_CheckCondData(std::string_view version);

// 49h.
bool SMI_FactoryCopyRestore();
