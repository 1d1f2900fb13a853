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

// 44h. True when the firmware answered, whatever it said.
bool SMI_FlashByBiosCheck(const COMMON_FLASH_INFO& info, ByteView tokens);

// 45h: whether the firmware accepts a new version; nothing when it gave no valid answer.
std::optional<bool> SMI_CheckCondData(std::string_view version);

// 49h.
bool SMI_FactoryCopyRestore();
