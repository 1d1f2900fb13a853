#include "platform/hardware.h"

namespace {

template <class Value>
Value IoRead(UINT16 port) {
  Value value;
  asm volatile("in %1, %0" : "=a"(value) : "d"(port));
  return value;
}

}  // namespace

// An emulator delivers the SMI at the next branch, not at the `out`; without the jump the registers
// would be stored before the handler had run. Which other registers a handler keeps is up to it.
void RaiseSmi(SMI_REGISTERS& registers) {
  SMI_REGISTERS r = registers;
  asm volatile("outb %%al, %%dx; jmp 1f; 1:"
               : "+a"(r.Rax), "+b"(r.Rbx), "+c"(r.Rcx), "+d"(r.Rdx), "+S"(r.Rsi), "+D"(r.Rdi)
               :
               : "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc", "memory");
  registers = r;
}

UINT8 IoRead8(UINT16 port) { return IoRead<UINT8>(port); }
UINT16 IoRead16(UINT16 port) { return IoRead<UINT16>(port); }
UINT32 IoRead32(UINT16 port) { return IoRead<UINT32>(port); }

void IoWrite8(UINT16 port, UINT8 value) { asm volatile("outb %0, %1" : : "a"(value), "d"(port)); }

UINT64 ReadTimeStampCounter() { return __builtin_ia32_rdtsc(); }

ByteView LegacyMemoryWindow() { return {reinterpret_cast<const UINT8*>(0xE0000), 0x2000}; }
