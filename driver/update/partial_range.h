// The partial update (UpdateFSA): UpdateSize bytes from UpdateOffset of the input go to UpdateAddress. Each
// road takes the range through three stages, each once, and each stage refuses with a line for the user:
//   1. the request: what the front end asked;
//   2. the placement in m_pbyNewBiosImage, before 1Bh hands that buffer over: the target must lie inside
//      the flash;
//   3. the plan: SetReservedTbl_13h completes it, and the target must touch no reserved block.
#pragma once

#include "platform/bytes.h"

// 1. A range that would write nothing, or that asks for an EC update as well: a range carries no EC image.
bool CheckPartialRequest();

// 1, on the shell road, whose range comes from a file of `file_size` bytes: also an address below the
// flash, a range that leaves the file, or one off 4 KiB bounds. An UpdateSize of 0 becomes the rest of
// the file.
bool CheckPartialRequestInFile(UINT32 file_size);

// 2, on the shell road: the range from `file`, alone in an otherwise empty buffer.
bool PlaceRangeOfFile(ByteView file);

// 2, on the secure road: the range from the prepared image, which must hold it. 1Bh is not to see it on a
// block that the region plan has reserved so far, so that is refused here already.
bool PlaceRangeOfImage();

// 3, on both roads: the plan of the tool's own write. 13h completes it, and a partial range must then pass
// it.
bool PlanOwnWrite();
