// The secure road's image preparation. Its input is the firmware image itself.
#pragma once

#include "driver/package/layout.h"

// The driver's copy of the caller's image.
extern ByteSpan g_SecureImageBuffer;

// Copies both images, once the firmware has agreed to the EC image's size.
bool LoadImage_S(ByteView bios, ByteView ec);

bool NewROMFileCheck_S(ByteView input);
RegionImage AloneFlashRegionMap_S(ByteView input);
