// Function 10h: the tool introduces itself, and the firmware answers with the platform's status.
#pragma once

#include "platform/uefi.h"

#pragma pack(push, 1)
struct PLATFORM_STATUS {
  UINT8 MinorVersion;  // The first four bytes come back in CL, CH, AL and AH.
  UINT8 MajorVersion;
  UINT8 ReturnCode;
  UINT8 Permission;
  UINT8 Ac;
  UINT8 Dc;  // Charge in percent, or kNoBattery.
  UINT8 Bound;
  UINT32 Help1;
  UINT32 Help2;
  UINT16 VendorID;
  UINT8 Unused[16];
  UINT32 StructSize;
  UINT8 SkipCheck;
};
#pragma pack(pop)

static_assert(sizeof(PLATFORM_STATUS) == 38);

constexpr UINT8 kNoBattery = 0x65;

// The interface versions at which the update's steps change.
constexpr UINT16 kUlvisWithEarlyChecks = 0x1806;
constexpr UINT16 kUlvisWithLastEcPiece = 0x1808;

extern UINT16 g_wOemVendorId;

// Also stores the filter table. False when the firmware will not work with this tool.
bool FuncUlvis_10h();

const PLATFORM_STATUS& GetPlatformStatus_10h();
void GetOemVendorId(UINT16* vendor);
