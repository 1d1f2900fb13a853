#include "driver/firmware/smi.h"

#include "driver/core/console.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "platform/hardware.h"
#include "platform/print.h"
#include "platform/services.h"

namespace {

constexpr UINT32 g_dwSmiSignature = 0x2458394A;
constexpr UINT8 kDefaultSmiCommand = 0xEF;

constexpr EFI_GUID kAcpi10Guid{0xEB9D2D30, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID kAcpi20Guid{0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
constexpr UINTN kRsdpRsdtAddress = 16;
constexpr UINTN kTableLength = 4;
constexpr UINTN kRsdtEntries = 36;
constexpr UINTN kFadtSmiCommand = 48;
constexpr UINT32 kFadtSignature = 0x50434146;  // FACP

UINT16 g_wSmiCommandPort;
UINT8 g_bySmiCommand;

void FindSmiCommand() {
  const ByteView window = LegacyMemoryWindow();
  const auto marker = Signature("#ULVIS");
  for (UINTN at = 0; at < window.size(); at += 16) {
    if (!HoldsAt(window, at, marker)) continue;
    g_bySmiCommand = window[at + marker.size()];
    break;
  }
  if (g_bySmiCommand == 0) g_bySmiCommand = kDefaultSmiCommand;
}

UINT32 Peek32(UINTN address) { return *Read<UINT32>(ViewOf(reinterpret_cast<const void*>(address), 4)); }

UINTN FindConfigurationTable(const EFI_GUID& guid) {
  for (const auto& entry : std::span(gST->ConfigurationTable, gST->NumberOfTableEntries)) {
    if (entry.VendorGuid == guid) return reinterpret_cast<UINTN>(entry.VendorTable);
  }
  return 0;
}

UINTN FindFadt(UINTN rsdt) {
  const UINTN length = Peek32(rsdt + kTableLength);
  for (UINTN at = kRsdtEntries; at + 4 <= length; at += 4) {
    const UINTN table = Peek32(rsdt + at);
    if (table != 0 && Peek32(table) == kFadtSignature) return table;
  }
  return 0;
}

void UlvisSmiStub(const UlvisCall& call, UlvisReply& reply) {
  SMI_REGISTERS registers{.Rax = static_cast<UINT64>(call.function << 8 | g_bySmiCommand),
                          .Rbx = g_dwSmiSignature,
                          .Rcx = call.rcx,
                          .Rdx = g_wSmiCommandPort,
                          .Rsi = call.rsi,
                          .Rdi = call.rdi};
  RaiseSmi(registers);
  reply.status = static_cast<UINT8>(registers.Rax);
  reply.ah = static_cast<UINT8>(registers.Rax >> 8);
  reply.cl = static_cast<UINT8>(registers.Rcx);
  reply.ch = static_cast<UINT8>(registers.Rcx >> 8);
  ++reply.attempts;
}

UINT8 AttemptsUnder(Retry retry) {
  const UINT8 count = g_sFunctionalSwitch.SMIErrorRetryCount;
  if (retry == Retry::kStandard) return static_cast<UINT8>(count + 1);
  return retry == Retry::kCounted ? count : 1;
}

}  // namespace

bool FindSMICommadPort() {
  Trace trace(u"FindSMICommadPort");
  const auto missing = [&trace](const CHAR16* what, const CHAR16* reason) {
    Print(u"Error: %s not found!\r\n", what);
    return trace.Fail(reason);
  };
  FindSmiCommand();
  UINTN rsdp = FindConfigurationTable(kAcpi20Guid);
  if (rsdp == 0) rsdp = FindConfigurationTable(kAcpi10Guid);
  if (rsdp == 0) return missing(u"RSDP", u"RSDP not found");
  const UINTN rsdt = Peek32(rsdp + kRsdpRsdtAddress);
  if (rsdt == 0) return missing(u"RSDT", u"RSDT not found");
  const UINTN fadt = FindFadt(rsdt);
  if (fadt == 0) return missing(u"FADT", u"FADT not found");
  g_wSmiCommandPort = static_cast<UINT16>(Peek32(fadt + kFadtSmiCommand));
  LogDetail(u"SMI port: %x\n", g_wSmiCommandPort);
  return g_wSmiCommandPort != 0 || missing(u"SMI Cmd", u"SMI command port not found");
}

UlvisReply CallUlvis(const UlvisCall& call, Retry retry, UINT8 also_final) {
  UlvisReply reply;
  // Port 0 belongs to the DMA controller.
  if (g_wSmiCommandPort == 0) return reply;
  while (reply.attempts < AttemptsUnder(retry)) {
    UlvisSmiStub(call, reply);
    if (reply.Ok() || reply.status == also_final) break;
    if (retry != Retry::kOnceWithoutStall) gBS->Stall(g_sFunctionalSwitch.SMIErrorRetryDelay);
  }
  return reply;
}

void LogRefusal(UINT8 function, UINT8 status) { LogBox(u"Ulvis_%02Xh |fail| (0x%x)", function, status); }

bool CheckAttemptsUnder(Retry retry, const CHAR16* unasked) {
  return AttemptsUnder(retry) != 0 || RefuseWithoutAttempt(unasked);
}

bool RefuseWithoutAttempt(const CHAR16* unasked) {
  const UINT8 count = g_sFunctionalSwitch.SMIErrorRetryCount;
  return Refuse(Text16<128>::Formatted(u"%s: SMIErrorRetry is %d.", unasked, count).chars);
}
