// The shell road's image preparation. Its input is a file, in which the firmware image must be found.
#pragma once

#include "driver/package/layout.h"

// The file had an EC image in a container, and the firmware agreed to its size.
extern bool g_EcImagePresent;

bool NewROMFileCheck(ByteView file);
RegionImage AloneFlashRegionMap(ByteView file);
