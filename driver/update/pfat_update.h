// The PFAT update: the firmware checks and writes one signed packet for each block.
#pragma once

#include "driver/package/pfat.h"

// The status of the query; "not supported" from a firmware without PFAT.
UINT8 QueryPfatSupport();

// The blocks start where the image was laid out: at the flash's first byte, or at its region.
bool DoPfatBlocksFitFlash(const PfatImage& image);

// The PFAT way's twin of PlanNormalFlash: runs the reserve plan, and then checks that each block that is to
// be sent holds the prepared image's bytes for its place, and that the flash holds them already where a
// block that is left out covers an open flash block. False with a line for the user.
bool PlanPfatFlash(const PfatImage& image);

// After PlanPfatFlash: sends each block of a valid image that touches no reserved flash block, and
// reports a failure.
bool FlashPfatImage(const PfatImage& image);
