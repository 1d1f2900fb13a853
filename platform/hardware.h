// All that the tool does to the machine without going through the UEFI system table.
#pragma once

#include "platform/bytes.h"

struct SMI_REGISTERS {
  UINT64 Rax, Rbx, Rcx, Rdx, Rsi, Rdi;
};

// Loads the registers, writes AL to port DX, and stores the registers as the SMI handler left them.
void RaiseSmi(SMI_REGISTERS& registers);

UINT8 IoRead8(UINT16 port);
UINT16 IoRead16(UINT16 port);
UINT32 IoRead32(UINT16 port);
void IoWrite8(UINT16 port, UINT8 value);

UINT64 ReadTimeStampCounter();

// The 8 KiB from 0xE0000.
ByteView LegacyMemoryWindow();
