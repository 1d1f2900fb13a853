// Functions 11h and 1Ch: which firmware is running, and whether it may be updated.
#pragma once

#include "platform/text.h"

// Indexes of CURRENT_BIOS_INFO::Flag.
enum PolicyFlag {
  kModelNameCheck,
  kModelVersionCheck,
  kAllowSameVersion,
  kVerifyFileChecksum,
  kDisableDisplayName,
  kDisableDisplayVersion,
  kDisableComparison,
  kEnableExtended,
};

struct CURRENT_BIOS_INFO {
  UINT8 Flag[8];
  UINT8 AllowAlp;
  Text16<256> ModelName;
  Text16<256> ModelVersion;
};

extern CURRENT_BIOS_INFO g_sCurrentBiosInfo;

// The identity as of the last start-up that succeeded.
extern Text16<256> g_wszCurrentModelName;
extern Text16<256> g_wszCurrentBiosVersion;

// The firmware has an anti-theft state, so a new image must carry the anti-theft tag.
extern bool g_bAtStatus;

bool FuncUlvis_11h();

// Any of the three may be null. The texts are pool copies.
void GetCurrentBiosInfo(CHAR16** model, CHAR16** version, UINT8* allow_alp);

constexpr EFI_STATUS kPermissionUnanswered = ErrorStatus(1);
constexpr EFI_STATUS kStolenMode = ErrorStatus(2);
constexpr EFI_STATUS kTooLittleTime = ErrorStatus(3);
constexpr EFI_STATUS kAntiTheftActive = ErrorStatus(4);

EFI_STATUS FuncUlvis_1Ch();
