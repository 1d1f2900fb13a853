// The working volume and directory, where all of the driver's files lie.
#pragma once

#include "platform/text.h"

// From its first backslash on, without a trailing one; empty for the root.
extern Text16<128> g_wszShellCurDir;

// Held in place of a directory too long to keep, which a directory, starting with a backslash, never is.
// No path is built from it, so no file opens until a directory that fits is set.
inline constexpr std::u16string_view kLostDirectory = u"?";

// Takes the directory out of a path such as fs0:\EFI\Tools; fs0:\ gives the root. A path without a backslash
// changes nothing, and so does a call while a road runs, whose files must stay where it put them.
void SetShellCurDir(const CHAR16* path);

// Makes the volume that this image was loaded from the working one, in place of the firmware's first.
// A root opened before from another volume is closed. Refused while a road runs, as the directory is.
void SetImageHandle_Launcher(EFI_HANDLE image);

// The image whose volume is the working one; null for the firmware's first.
EFI_HANDLE WorkingVolumeImage();

// As the driver was loaded: the firmware's first volume, and its root directory.
void ForgetWorkingVolume();

// Opened on first use; null when there is no volume.
EFI_FILE_PROTOCOL* GetRootDirectory();
void CloseRootDirectory();

// Switches to the first SATA volume, else the first USB one, until CloseRootDirectory.
bool OpenSataUsbVolume();
