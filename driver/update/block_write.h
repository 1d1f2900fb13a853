// The tool's own write: block by block through the firmware, compared before and read back after.
#pragma once

#include "include/driver_protocol.h"
#include "platform/bytes.h"

void SetProgressCallback(PROGRESS_CALLBACK callback);

// Writes each block of m_pbyNewBiosImage that is not reserved, and stops at the first that fails.
bool UpdateProcRomTbl();

// The partial update's write: the range that m_pbyNewBiosImage holds at the switch UpdateAddress goes
// there, block by block. Each road's plan has judged its target.
bool UpdateProcFsa();

// The shell road's write, once its plan is complete: one of the two.
bool RunNormalFlash();
