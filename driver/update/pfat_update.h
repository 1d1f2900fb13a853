// The PFAT update: the firmware checks and writes one signed packet for each block.
#pragma once

#include "driver/package/pfat.h"

// The status of the query; "not supported" from a firmware without PFAT. Nothing when no attempt was made.
std::optional<UINT8> QueryPfatSupport();

// The sum is right, and the firmware data is its blocks, all of them, which fit the flash from where the
// image was laid out: at the flash's first byte, or at its region.
bool IsPfatImageValid(const PfatImage& image);

// Every rule that the file must meet, in the road's order, each refusal with its line: it is no PFAT image
// without certificates; and where PFAT is on, it is a PFAT image, valid, and each block that is to be sent
// holds the prepared image's bytes for its place. Which blocks are sent is the reserve plan's, so that runs
// then. Before the firmware was asked about PFAT, `pfat_on` is false: only the first rule is judged.
bool CheckPfatImage(const PfatImage& image, bool pfat_on);

// The PFAT way's twin of PlanOwnWrite, after CheckPfatImage: the flash must hold the prepared bytes
// already where a block that is left out covers an open flash block. False with a line for the user.
bool PlanPfatFlash(const PfatImage& image);

// After PlanPfatFlash: sends each block of a valid image that touches no reserved flash block, and
// reports a failure.
bool FlashPfatImage(const PfatImage& image);
