#include "driver/package/multi_image.h"

#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/core/switches.h"
#include "driver/firmware/platform_info.h"
#include "driver/settings/ini_settings.h"
#include "platform/hardware.h"
#include "platform/services.h"

namespace {

constexpr UINTN kMostFields = 50;
constexpr UINTN kMostConditionParts = 20;

// The type and its operands; the three file names follow them.
constexpr UINTN kIoFields = 4;   // IO, port, mask, value
constexpr UINTN kPciFields = 7;  // PCI, bus, device, function, offset, mask, value
constexpr UINTN kIdFields = 2;   // ID, model

using Fields = std::span<const std::u16string_view>;

// Fills `fields` from the front, and returns how many there are.
UINTN Split(std::u16string_view text, std::u16string_view separator, std::span<std::u16string_view> fields) {
  UINTN count = 0;
  while (count < fields.size() && !(fields[count] = StrTok(text, separator)).empty()) ++count;
  return count;
}

// What a number of a condition may be: the largest that its field takes, and whether an empty field is 0.
// An empty port or mask is not: port 0 is the DMA controller's, and an empty mask with a value of 0 would
// hold on every machine.
struct Operand {
  UINT32 largest = 0xFFFFFFFF;
  bool empty_is_zero = true;
};

constexpr Operand kPort = {.largest = 0xFFFF, .empty_is_zero = false};
constexpr Operand kMask = {.empty_is_zero = false};
constexpr Operand kValue = {};
constexpr Operand kPciField = {.largest = 0xFF};
constexpr Operand kIoOperands[] = {kPort, kMask, kValue};
constexpr Operand kPciOperands[] = {kPciField, kPciField, kPciField, kPciField, kMask, kValue};

// A number that is not written as bare hexadecimal digits (0x10, say) cannot be read, nor can one too large
// for its field, and a condition that holds one holds nowhere. Leading zeros make none too large.
std::optional<UINT32> Number(std::u16string_view field, Operand operand = {}) {
  if (field.empty() && operand.empty_is_zero) return 0;
  if (!IsHexNumber(field)) return std::nullopt;
  const std::u16string_view digits = field.substr(std::min(field.find_first_not_of(u'0'), field.size() - 1));
  const UINT32 value = StrHexToUint32(digits);
  if (digits.size() > 2 * sizeof(UINT32) || value > operand.largest) return std::nullopt;
  return value;
}

// The numbers that follow the type, or none when one of them cannot be read.
template <UINTN N>
std::optional<std::array<UINT32, N>> Operands(Fields fields, const Operand (&operands)[N]) {
  std::array<UINT32, N> numbers{};
  for (UINTN i = 0; i < N; ++i) {
    const auto number = Number(fields[1 + i], operands[i]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  return numbers;
}

void LogCondition(UINT32 mask, UINT32 value) {
  LogDetail(u"dwMask -     %lx\r\n", mask);
  LogDetail(u"dwValue -    %lx\r\n", value);
}

std::optional<UINT32> CpuIoRead(UINT16 port, UINTN bytes) {
  const Trace trace(u"CpuIoRead");
  if (bytes != 1 && bytes != 2 && bytes != 4) return std::nullopt;
  const UINT32 data = bytes == 1 ? IoRead8(port) : bytes == 2 ? IoRead16(port) : IoRead32(port);
  LogDetail(u"dwIoData -   %x\r\n", data);
  return data;
}

std::optional<UINT32> PciIoRead(UINT8 bus, UINT8 device, UINT8 function, UINT8 offset) {
  Trace trace(u"PciIoRead");
  const UINT64 address = UINT64{bus} << 24 | device << 16 | function << 8 | offset;
  LogDetail(
      u"byBus -      %x\r\nbyDevice -   %x\r\nbyFunc -     %x\r\nbyOffset -   %x\r\nPciAddress - %lX\r\n",
      bus, device, function, offset, address);
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* bridge = nullptr;
  UINT32 data = 0;
  if (IsError(LocateProtocol(bridge)) ||
      IsError(bridge->PciRead(bridge, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL::kWidth32, address, 1, &data))) {
    return trace.Mute(std::nullopt);
  }
  LogDetail(u"dwIoData -   %x\r\n", data);
  return data;
}

bool IsMatchIo(Fields fields) {
  Trace trace(u"IsMatchIo");
  if (fields.size() < kIoFields) return trace.Mute(false);
  const auto numbers = Operands(fields, kIoOperands);
  if (!numbers) return trace.Mute(false);
  const auto [port, mask, value] = *numbers;
  LogCondition(mask, value);
  // The number of digits in the mask gives the width of the read.
  const auto data = CpuIoRead(port, fields[2].size() / 2);
  return data && (*data & mask) == value;
}

bool IsMatchPci(Fields fields) {
  Trace trace(u"IsMatchPci");
  if (fields.size() < kPciFields) return trace.Mute(false);
  const auto numbers = Operands(fields, kPciOperands);
  if (!numbers) return trace.Mute(false);
  const auto [bus, device, function, offset, mask, value] = *numbers;
  const auto data = PciIoRead(bus, device, function, offset);
  if (!data) return trace.Mute(false);
  LogCondition(mask, value);
  return (*data & mask) == value;
}

// MPCIIO, a count, that many conditions of which one must hold, and at least one name.
bool IsMatchPciIo(Fields fields, UINT64 count) {
  Trace trace(u"IsMatchPciIo");
  if (count == 0 || count + 3 > fields.size()) return trace.Mute(false);
  for (const std::u16string_view condition : fields.subspan(2, count)) {
    std::u16string_view storage[kMostConditionParts];
    const Fields parts(storage, Split(condition, u"-", storage));
    if (parts.empty()) return false;
    for (UINTN i = 0; i < parts.size(); ++i) LogDetail(u"[Mix %02d] - %s\r\n", i, parts[i]);
    if ((parts[0] == u"IO" && IsMatchIo(parts)) || (parts[0] == u"PCI" && IsMatchPci(parts))) return true;
  }
  return false;
}

bool IsMatchId(std::u16string_view model) {
  if (StrPrefixCmpNoCase(g_wszCurrentModelName.View(), model)) return true;
  LogDetail(u"[%s] - [%s] NOT MATCH\r\n", g_wszCurrentModelName.View(), model);
  return false;
}

// When the entry matches, its fields from the first name on. Those after the `written` ones are empty.
std::optional<Fields> MatchEntry(Fields fields, UINTN written) {
  const Fields operands = fields.first(written);
  if (fields[0] == u"IO" && IsMatchIo(operands)) return fields.subspan(kIoFields);
  if (fields[0] == u"PCI" && IsMatchPci(operands)) return fields.subspan(kPciFields);
  if (fields[0] == u"ID" && IsMatchId(fields[1])) return fields.subspan(kIdFields);
  const UINT64 count = Number(fields[1]).value_or(0);
  if (fields[0] == u"MPCIIO" && IsMatchPciIo(operands, count)) return fields.subspan(2 + count);
  return std::nullopt;
}

bool MultiFdCmp(std::u16string_view entry) {
  const Trace trace(u"MultiFdCmp");
  LogDetail(u"FD## - %s\r\n", entry);
  std::u16string_view fields[kMostFields];
  const UINTN written = Split(entry, u",", fields);
  for (UINTN i = 0; i < written; ++i) {
    fields[i] = StrTrimChar(fields[i], u' ');
    LogDetail(u"[%02d] - %s\r\n", i, fields[i]);
  }
  const auto names = MatchEntry(fields, written);
  if (!names) return false;
  FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  const std::array outputs = {&s.MFDFileBios, &s.MFDFileMe, &s.MFDFileIni};
  for (UINTN i = 0; i < std::min(outputs.size(), names->size()); ++i) outputs[i]->Set((*names)[i]);
  return true;
}

void LogChosenFile(const CHAR8* kind, const Text16<64>& name) {
  LogDetail(u"%-3a - %s(%d)\r\n", kind, name.View(), name.View().size());
}

}  // namespace

bool ProcessMultiFd() {
  const Trace trace(u"ProcessMultiFd");
  if (g_sFunctionalSwitch.EnableMultiFd == 0) return false;
  LogDetail(u"Current Platform - [%s]\r\n", g_wszCurrentModelName.View());
  for (UINTN i = 0; i < std::size(g_sIniSetting.szFd); ++i) {
    const IniValue& entry = g_sIniSetting.szFd[i];
    if (entry.Empty() || !MultiFdCmp(Text16<sizeof entry.chars>::From(entry.View()).View())) continue;
    LogDetail(u"FD Match at %d.\r\n", i + 1);
    LogChosenFile("FD", g_sFunctionalSwitch.MFDFileBios.Get());
    LogChosenFile("ME", g_sFunctionalSwitch.MFDFileMe.Get());
    LogChosenFile("INI", g_sFunctionalSwitch.MFDFileIni.Get());
    return true;
  }
  return false;
}
