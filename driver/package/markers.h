// The two markers by which a secure image is known. The driver carries both, and so does any file that
// carries the driver.
#pragma once

#include "platform/uefi.h"

// An image that was checked since the driver started had the secure-image marker.
extern bool g_IsSecureBios;

// The last image that was checked had the driver tag.
extern bool g_NewSigningVersion;

void RestoreSecureImageMarker();

// As before the first image was checked.
void ForgetSecureImage();

// Finding a secure image also clears the four EC switches.
bool IsSecureImageCheck(const UINT8* image, UINT32 size);

// Copies the text after the last driver tag that was found into 16 bytes. Returns g_NewSigningVersion.
bool GetImageDriverVersion(CHAR8* version);
