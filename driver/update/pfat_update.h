// The PFAT update: the firmware checks and writes one signed packet for each block.
#pragma once

#include "driver/package/pfat.h"

// The status of the query; "not supported" from a firmware without PFAT.
UINT8 QueryPfatSupport();

// The blocks start at the BIOS region, or at the flash's first byte when no region map was read.
bool DoPfatBlocksFitFlash(const PfatImage& image);

// Sends each block of a valid image that touches no reserved flash block, and reports a failure.
bool FlashPfatImage(const PfatImage& image);
