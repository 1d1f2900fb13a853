// The model's SMM side: a resident EFI driver for QEMU's q35 machine with an OVMF that leaves SMM alone.
// It reads its Config from ulvis.cfg, answers real SMIs, and programs the flash that the machine boots from.
#include "platform/hardware.h"
#include "sim/smm/own_volume.h"
#include "sim/smm/wire.h"

extern "C" const UINT8 SmiEntry[], SmiSetup[], SmiEntryEnd[];

namespace sim {
namespace {

constexpr UINT64 kHandlerAddress = 0x38000;
constexpr UINTN kHandlerPages = 8;
constexpr UINT16 kDebugConsole = 0xE9;
constexpr UINT16 kDebugExit = 0xF4;
constexpr UINT32 kSectorSize = 0x1000;
constexpr UINT32 kWriteBufferSize = 256;

struct SmiSetupRecord {
  UINT64 cr0, cr3, cr4, efer;
  void* stack_top;
  void (*handler)();
};

// Where the processor saves the interrupted code's registers.
struct SaveState {
  UINT64 rdi, rsi, rbp, rsp, rbx, rdx, rcx, rax;
};
constexpr UINT64 kSaveStateAddress = 0x3FFC0;

constinit Firmware mFirmware;
UINT16 mPmBase;
alignas(16) UINT8 mStack[0x10000];

template <class Value>
void IoWrite(UINT16 port, Value value) {
  asm volatile("out %0, %1" : : "a"(value), "d"(port));
}

void Send(ByteView bytes) {
  for (const UINT8 byte : bytes) IoWrite8(kDebugConsole, byte);
}

// The chip speaks CFI with the Intel command set, one byte wide.
void ProgramSector(volatile UINT8* sector, ByteView content) {
  sector[0] = 0x20;  // Erase,
  sector[0] = 0xD0;  // confirmed.
  for (UINT32 at = 0; at < kSectorSize; at += kWriteBufferSize) {
    sector[at] = 0xE8;  // Buffered write.
    sector[at] = kWriteBufferSize - 1;
    for (UINT32 i = at; i < at + kWriteBufferSize; ++i) sector[i] = content[i];
    sector[at] = 0xD0;
  }
  sector[0] = 0xFF;  // Back to reading.
}

void OnSmi() {
  auto& saved = *reinterpret_cast<SaveState*>(kSaveStateAddress);
  Registers r{saved.rax, saved.rbx, saved.rcx, saved.rdx, saved.rsi, saved.rdi};
  Answer(mFirmware, r);
  saved.rax = r.rax;
  saved.rcx = r.rcx;
}

SmiSetupRecord CurrentProcessorSetup() {
  constexpr UINT32 kLongModeActive = 0x400;
  SmiSetupRecord setup{0, 0, 0, 0, std::end(mStack), OnSmi};
  asm("mov %%cr0, %0; mov %%cr3, %1; mov %%cr4, %2" : "=r"(setup.cr0), "=r"(setup.cr3), "=r"(setup.cr4));
  asm("rdmsr" : "=a"(setup.efer) : "c"(0xC0000080) : "rdx");
  setup.efer &= ~kLongModeActive;
  return setup;
}

void EnableSmiPort() {
  constexpr UINT32 kPmBaseRegister = 0x8000F840;  // PCI 0:1F.0, offset 0x40.
  constexpr UINT32 kGlobalAndApmEnable = 0x21;
  IoWrite(0xCF8, kPmBaseRegister);
  mPmBase = IoRead16(0xCFC) & 0xFF80;
  IoWrite(mPmBase + 0x30, IoRead32(mPmBase + 0x30) | kGlobalAndApmEnable);
}

EFI_STATUS Install() {
  if (!ReadOwnFile(u"ulvis.cfg", &mFirmware.config, sizeof(Config))) return EFI_NOT_FOUND;
  UINT64 address = kHandlerAddress;
  const EFI_STATUS status = gBS->AllocatePages(AllocateAddress, EfiBootServicesCode, kHandlerPages, &address);
  if (IsError(status)) return status;
  const ByteSpan handler(reinterpret_cast<UINT8*>(address), kHandlerPages * EFI_PAGE_SIZE);
  CopyBytes(handler, {SmiEntry, SmiEntryEnd});
  CopyBytes(handler.subspan(ByteView(SmiEntry, SmiSetup).size()), BytesOf(CurrentProcessorSetup()));
  EnableSmiPort();
  return EFI_SUCCESS;
}

}  // namespace

ByteView side::Flash() {
  const UINT32 size = mFirmware.config.flash_size;
  return {reinterpret_cast<const UINT8*>(UINTN{0 - size}), size};
}

void side::Program(UINT32 offset, ByteView data) {
  while (!data.empty()) {
    const UINT32 skipped = offset % kSectorSize;
    const ByteView sector = Flash().subspan(offset - skipped, kSectorSize);
    std::array<UINT8, kSectorSize> content;
    CopyBytes(content, sector);
    CopyBytes(ByteSpan(content).subspan(skipped), data);
    ProgramSector(const_cast<UINT8*>(sector.data()), content);
    data = Clip(data, kSectorSize - skipped);
    offset += kSectorSize - skipped;
  }
}

// From SMM there is no telling; the host side checks this.
bool side::IsAllocated(UINT64 /*address*/, UINT64 /*size*/) { return true; }

// Every byte is a trip out of the emulator, so pages of the image stay behind: the flash file shows them.
void side::Record(const Call& call, ByteView request) {
  Call sent = call;
  if (call.function == 0x15 || call.function == 0x1B ||
      (call.function == 0x42 && mFirmware.config.has_pfat)) {
    sent.request_size = 0;
  }
  Send(BytesOf(sent));
  Send(request.first(sent.request_size));
}

void side::Complain(std::string_view complaint) {
  Record({kComplaint, 0, 0, 0, static_cast<UINT32>(complaint.size())}, ViewOf(complaint));
}

void side::CarryOutAction(UINT8 action) {
  constexpr UINT16 kSoftOff = 0x2000;
  constexpr UINT8 kFullReset = 0x06;
  if (action == 1) IoWrite(mPmBase + 4, kSoftOff);
  if (action == 2) IoWrite8(0xCF9, kFullReset);
  if (action <= 2) {
    for (;;) asm volatile("hlt");
  }
}

void side::CutPower() { IoWrite8(kDebugExit, 0); }

}  // namespace sim

extern "C" EFI_STATUS EfiMain(EFI_HANDLE image, EFI_SYSTEM_TABLE* system) {
  SaveServices(image, system);
  return sim::Install();
}
