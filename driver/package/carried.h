// What the driver carries, for its front ends.
#pragma once

#include "platform/uefi.h"

// Each hands out a pool copy. False when the container is empty or claims more than it can hold.
bool GetPackedBiosImage(void** buffer, UINTN* size);
bool GetPackedIniImage(void** buffer, UINTN* size);
bool GetPackedEcImage(void** buffer, UINTN* size);

bool HasPackedEcImage();

// Whether the EC's ROM takes the carried image, and how large that ROM is.
bool CallFuncUlvis21h(UINT64* part_size);

// Rewrite the signatures in their searched form, whatever the file held: two at the
// driver's entry, and three at its start-up.
void RestoreCertificateSignatures();
void RestoreImageSignatures();
