// The tool's own write: block by block through the firmware, compared before and read back after.
#pragma once

#include "include/driver_protocol.h"
#include "platform/bytes.h"

void SetProgressCallback(PROGRESS_CALLBACK callback);

// Writes each block of m_pbyNewBiosImage that is not reserved, and stops at the first that fails.
bool UpdateProcRomTbl();

// The partial update: writes the data at the switch UpdateAddress. It refuses, before the first write, a
// range that leaves the flash or touches a reserved block.
bool UpdateProcFsa(ByteView data);

// The shell road's write: completes the plan, and runs one of the two.
bool RunNormalFlash(ByteView file);
