// The tool's own write: block by block through the firmware, compared before and read back after.
#pragma once

#include "include/driver_protocol.h"
#include "platform/bytes.h"

void SetProgressCallback(PROGRESS_CALLBACK callback);

// Writes each block of m_pbyNewBiosImage that is not reserved, and stops at the first that fails.
bool UpdateProcRomTbl();

// The partial update's write: the placed range goes to the switch UpdateAddress, block by block. The shell
// road checked its target before the ME utility ran. The secure road's plan is complete only just before
// the write, so its entry checks the target first.
bool UpdateProcFsa(ByteView data);
bool UpdateProcFsa_S(ByteView data);

// The shell road's write: completes the plan, and refuses a partial range that cannot be written.
bool PlanNormalFlash();
// Then runs one of the two.
bool RunNormalFlash();
