// The driver's functional-switch record, and the firmware's own say in it.
#pragma once

#include "include/functional_switch.h"

// What the running firmware asks for. Each field is 0 or 1.
struct FIRMWARE_SWITCH_DEFAULTS {
  UINT32 Revision;
  UINT8 CheckModelName;
  UINT8 CheckVersion;
  UINT8 ShowModelName;
  UINT8 ShowVersion;
  UINT8 AllowSameVersionUpdate;
  UINT8 CompareBeforeWrite;
  UINT8 VerifyChecksum;
  UINT8 AllowAlp;
};

constexpr UINT32 kFirmwareDefaultsRevision = 2;

extern FUNCTIONAL_SWITCH g_sFunctionalSwitch;
extern FIRMWARE_SWITCH_DEFAULTS g_sFirmwareSwitchDefaults;
extern bool g_FunctionalSwitchInitialised;

// Sets the defaults: once, or again when forced. Again, it keeps what 10h reported.
void InitialFunctionalSwitch(bool force);

// The defaults for a new start, which keeps what its own firmware calls read: FlashDevice and the retries.
void RestartFunctionalSwitch();

// Copies the fields that the revisions of both records have. False when that is none.
bool CopyFunctionalSwitch(FUNCTIONAL_SWITCH* to, const FUNCTIONAL_SWITCH* from);

// A front end's record. One that is not taken leaves standing what the last one asked for.
void TakeFunctionalSwitch(const FUNCTIONAL_SWITCH* from);

// For a secure image, whose marker clears the four EC switches. An EC-only update that the record asked for
// is then cleared until the record is set again, so that no road takes the cleared record for a firmware
// update.
void ClearEcSwitches();
bool IsEcOnlyUpdateCleared();

// The secure road's switches: the firmware judges its image, so the tool asks for no confirmation, checks
// no model, version or checksum, and allows the same version.
void DisableAllCheck();

// A partial range of size 0 is the rest of a file of `file_size` bytes, from UpdateOffset on, which the
// caller has found inside the file.
void TakeRestOfFileAsPartialSize(UINT32 file_size);

void DumpFunctionalSwitch();

// Questions that several steps ask of the record, and must get the same answer to.
bool IsAnyRegionSelected();
bool IsPartialUpdate();
bool IsEcOnlyUpdate();
bool IsEcUpdatedWithBios();
