// The shell road's image preparation. Its input is a file, in which the firmware image must be found.
#pragma once

#include "driver/package/layout.h"

// Before a file is read: only an EC image from this file may be sent.
void ForgetEcImageOfFile();
// The file had an EC image in a container, and the firmware agreed to its size.
bool IsEcImagePresent();

bool NewROMFileCheck(ByteView file);
RegionImage AloneFlashRegionMap(ByteView file);
