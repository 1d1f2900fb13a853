// The functional-switch record: every switch that steers an update. It crosses the driver protocol
// between separately built images, so its layout is fixed byte for byte.
#pragma once

#include <bit>

#include "platform/text.h"

constexpr UINT32 kFunctionalSwitchRevision = 3;
constexpr UINTN kFlashAreaTypes = 255;

// UTF-16 text that may lie at an odd address.
template <UINTN N>
struct PACKED_TEXT {
  UINT8 Bytes[2 * N];

  Text16<N> Get() const { return std::bit_cast<Text16<N>>(*this); }
  void Set(FormatArg text) { *this = std::bit_cast<PACKED_TEXT>(Text16<N>::From(text)); }
};

// A switch is on when it is 1, unless its comment says otherwise.
#pragma pack(push, 1)
struct FUNCTIONAL_SWITCH {
  UINT32 Revision;

  // Copied from revision 1.
  UINT8 Confirm;  // On unless 0.
  UINT8 VerifyChecksum;
  UINT8 SkipModelCheck;
  UINT8 CheckModelName;  // 0 hands the image to the firmware to judge.
  UINT8 CheckVersion;
  UINT8 ShowModelName;
  UINT8 ShowVersion;
  UINT8 AllowSameVersionUpdate;  // On unless 0.
  UINT8 Reserved0;
  UINT8 Reserved1;
  UINT8 CheckAc;
  UINT8 CheckDc;
  UINT8 SMIErrorRetryCount;
  UINT32 SMIErrorRetryDelay;  // Microseconds.
  UINT32 VerifyErrorRetryCount;
  UINT8 all;
  UINT8 FlashArea[kFlashAreaTypes];
  UINT8 Bios;  // A region is selected unless its byte is 0; with none selected, the whole flash is.
  UINT8 GbE;
  UINT8 ME;
  UINT8 PlatformData;
  UINT8 DESC;
  UINT8 CompareBeforeWrite;
  UINT8 FlashDevice;
  UINT8 FlashProtectArea;
  UINT32 FlashAreaType;
  UINT8 UpdateFSA;  // The partial update, with the next three fields.
  UINT32 UpdateOffset;
  UINT32 UpdateSize;
  UINT32 UpdateAddress;
  UINT8 UpdateEcWithBiosAndPercentage;  // On unless 0.
  UINT8 UpdateEcWithPercentage;
  UINT8 Reboot;
  UINT8 Shutdown;
  UINT8 ClearCMOS;
  UINT8 OverrideReboot;
  UINT8 OverrideShutdown;
  UINT8 OverrideS3;
  UINT8 OverrideDoNothing;
  UINT8 RestoreFactoryCopy;  // On unless 0.
  UINT8 UpdateFactoryCopy;
  UINT8 UpdateNvStorage;
  UINT8 SkipSecureBootProtectionCheck;

  // Copied from revision 2.
  UINT8 MultiModelName;  // On unless 0.
  UINT8 DisableSecureCapsuleFlash;
  UINT16 VendorID;
  UINT8 UpdateEcWithBios;  // On unless 0.
  UINT8 UpdateEc;

  // Copied from revision 3.
  UINT8 EnableLog;
  UINT8 LogLevel;
  PACKED_TEXT<256> LogFileName;

  // Never copied: each record keeps its own.
  UINT8 alp;
  UINT16 ULVISVersion;
  UINT8 VerifyAfterWrite;
  UINT8 VersionCheckByBios;
  UINT8 EnableVersionFormat;

  // Copied from revision 3.
  UINT8 EnableMultiFd;
  PACKED_TEXT<64> MFDFileBios;
  PACKED_TEXT<64> MFDFileMe;
  PACKED_TEXT<64> MFDFileIni;
  UINT8 UpdateOemMe;
};
#pragma pack(pop)

static_assert(sizeof(FUNCTIONAL_SWITCH) == 0x4CF);
static_assert(offsetof(FUNCTIONAL_SWITCH, SMIErrorRetryCount) == 0x010);
static_assert(offsetof(FUNCTIONAL_SWITCH, FlashArea) == 0x01A);
static_assert(offsetof(FUNCTIONAL_SWITCH, Bios) == 0x119);
static_assert(offsetof(FUNCTIONAL_SWITCH, UpdateFSA) == 0x125);
static_assert(offsetof(FUNCTIONAL_SWITCH, Reboot) == 0x134);
static_assert(offsetof(FUNCTIONAL_SWITCH, MultiModelName) == 0x13F);
static_assert(offsetof(FUNCTIONAL_SWITCH, EnableLog) == 0x145);
static_assert(offsetof(FUNCTIONAL_SWITCH, alp) == 0x347);
static_assert(offsetof(FUNCTIONAL_SWITCH, EnableMultiFd) == 0x34D);
static_assert(offsetof(FUNCTIONAL_SWITCH, UpdateOemMe) == 0x4CE);
