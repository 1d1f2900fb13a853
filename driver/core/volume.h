// The working volume and directory, where all of the driver's files lie.
#pragma once

#include "platform/text.h"

// From its first backslash on, without a trailing one; empty for the root.
extern Text16<128> g_wszShellCurDir;

// Takes the directory out of a path such as fs0:\EFI\Tools. A root, or one too long, changes nothing.
void SetShellCurDir(const CHAR16* path);

// Makes the volume that this image was loaded from the working one, in place of the firmware's first.
void SetImageHandle_Launcher(EFI_HANDLE image);

// Opened on first use; null when there is no volume.
EFI_FILE_PROTOCOL* GetRootDirectory();
void CloseRootDirectory();

// Switches to the first SATA volume, else the first USB one, until CloseRootDirectory.
bool OpenSataUsbVolume();
