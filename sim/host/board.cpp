// ACPI tables, variables, PCI, I/O ports and clocks.
#include "platform/hardware.h"
#include "sim/host/machine.h"

namespace sim {
namespace {

constexpr EFI_GUID kAcpi20{0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

const std::map<std::u16string, EFI_GUID> kVendors = {
    {u"SetupMode", {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}}},
    {u"FlashINISettings", {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}}},
};

constexpr UINT16 kRtcIndex = 0x70;
constexpr UINT16 kRtcData = 0x71;

void Poke(ByteSpan table, UINTN offset, UINT32 value) { CopyBytes(table.subspan(offset), BytesOf(value)); }
UINT32 AddressOf(ByteSpan table) { return reinterpret_cast<UINTN>(table.data()); }

// The RSDT lists nothing, another table and then the FADT.
void BuildAcpiTables(Board& board) {
  const ByteSpan page = FirmwarePage();
  FillBytes(page, 0);
  board.rsdp = page.subspan(0x000, 0x100);
  board.rsdt = page.subspan(0x100, 0x100);
  board.fadt = page.subspan(0x200, 0x100);
  Poke(board.rsdp, 16, AddressOf(board.rsdt));
  Poke(board.rsdt, 4, 36 + 3 * 4);
  Poke(board.rsdt, 40, AddressOf(page.subspan(0x300)));
  Poke(board.rsdt, 44, AddressOf(board.fadt));
  CopyBytes(board.fadt, ViewOf("FACP"));
  Poke(board.fadt, 48, machine->firmware.config.port);
  board.tables = {{kAcpi20, board.rsdp.data()}};
}

UINT32 AttributesOf(const CHAR16* name) {
  const auto listed = machine->board.attributes.find(name);
  return listed != machine->board.attributes.end() ? listed->second : 0x3;
}

EFI_STATUS GetVariable(const CHAR16* name, const EFI_GUID* vendor, UINT32* attributes, UINTN* size,
                       void* data) {
  const auto variable = machine->board.variables.find(name);
  if (variable == machine->board.variables.end() || kVendors.at(name) != *vendor) return EFI_NOT_FOUND;
  const UINTN room = std::exchange(*size, variable->second.size());
  if (room < *size) return EFI_BUFFER_TOO_SMALL;
  if (attributes != nullptr) *attributes = AttributesOf(name);
  CopyBytes({static_cast<UINT8*>(data), room}, variable->second);
  return EFI_SUCCESS;
}

EFI_STATUS SetVariable(const CHAR16* name, const EFI_GUID* /*vendor*/, UINT32 attributes, UINTN size,
                       const void* /*data*/) {
  if (size != 0 || attributes != AttributesOf(name)) {
    side::Complain("a variable may only be deleted, with its attributes");
  }
  machine->board.attributes.erase(name);
  return machine->board.variables.erase(name) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS GetTime(EFI_TIME* time, void* /*capabilities*/) {
  if (!machine->board.time) return EFI_DEVICE_ERROR;
  *time = *machine->board.time;
  return EFI_SUCCESS;
}

EFI_STATUS Stall(UINTN microseconds) {
  machine->board.stalls.push_back(microseconds);
  return EFI_SUCCESS;
}

EFI_STATUS PciRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* /*self*/, UINT32 width, UINT64 address, UINTN count,
                   void* data) {
  const auto found = machine->board.pci.find(address);
  if (width != 2 || count != 1 || found == machine->board.pci.end()) return EFI_INVALID_PARAMETER;
  *static_cast<UINT32*>(data) = found->second;
  return EFI_SUCCESS;
}

EFI_STATUS GetTimerValue(EFI_CPU_ARCH_PROTOCOL* /*self*/, UINT32 /*timer*/, UINT64* value, UINT64* period) {
  *value = machine->board.ticks;
  *period = machine->board.timer_period;
  return EFI_SUCCESS;
}

EFI_STATUS SetWatchdogTimer(UINTN seconds, UINT64 /*code*/, UINTN /*data_size*/, const CHAR16* /*data*/) {
  machine->board.watchdog_seconds = seconds;
  return EFI_SUCCESS;
}

UINT8& SelectedRtcRegister() { return machine->board.rtc.at(machine->board.ports[kRtcIndex]); }

}  // namespace

void ConnectBoard(EFI_SYSTEM_TABLE& system) {
  static constexpr EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL kBridge{{}, PciRead};
  static constexpr EFI_CPU_ARCH_PROTOCOL kCpu{{}, GetTimerValue};
  BuildAcpiTables(machine->board);
  machine->AddHandle(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL::kGuid, &kBridge);
  machine->AddHandle(EFI_CPU_ARCH_PROTOCOL::kGuid, &kCpu);
  system.BootServices->Stall = Stall;
  system.BootServices->SetWatchdogTimer = SetWatchdogTimer;
  system.RuntimeServices->GetTime = GetTime;
  system.RuntimeServices->GetVariable = GetVariable;
  system.RuntimeServices->SetVariable = SetVariable;
}

}  // namespace sim

UINT8 IoRead8(UINT16 port) { return port == sim::kRtcData ? sim::SelectedRtcRegister() : IoRead32(port); }
UINT16 IoRead16(UINT16 port) { return IoRead32(port); }
UINT32 IoRead32(UINT16 port) { return sim::machine->board.ports[port]; }

void IoWrite8(UINT16 port, UINT8 value) {
  if (port == sim::kRtcData) {
    sim::SelectedRtcRegister() = value;
  } else {
    if (port != sim::kRtcIndex) sim::side::Complain("a write to an unexpected port");
    sim::machine->board.ports[port] = value;
  }
}

UINT64 ReadTimeStampCounter() { return sim::machine->board.ticks += 100'000'000; }

ByteView LegacyMemoryWindow() { return sim::machine->board.legacy_window; }
