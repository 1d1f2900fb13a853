// The tool's own write: block by block through the firmware, compared before and read back after.
#pragma once

#include "driver/firmware/flash_part.h"
#include "include/driver_protocol.h"
#include "platform/bytes.h"

void SetProgressCallback(PROGRESS_CALLBACK callback);

// Writes each block of m_pbyNewBiosImage that is not reserved, and stops at the first that fails.
bool UpdateProcRomTbl();

// The partial update: writes the data at the switch UpdateAddress. It refuses, before the first write, a
// range that leaves the flash or touches a reserved block.
bool UpdateProcFsa(ByteView data);

// Both roads refuse, with a line for the user, a partial update that would write nothing, or that asks for
// an EC update as well: a range carries no EC image.
bool CheckPartialRequest();

// Refuses a target that leaves the flash; once the plan is complete, also one that touches a reserved block.
bool CheckPartialTarget(const FlashRange& target);

// Puts the range at its address in m_pbyNewBiosImage, which 1Bh hands over and the write takes it from. The
// range may lie in that buffer itself.
void PlacePartialRange(ByteView range);
ByteView PartialRange();

// The shell road's write: completes the plan, and refuses a partial range that cannot be written.
bool PlanNormalFlash();
// Then runs one of the two.
bool RunNormalFlash();
