#include "driver/update/edt.h"

#include "driver/core/files.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/firmware/extra_data.h"
#include "driver/firmware/smi.h"
#include "driver/update/readiness.h"
#include "platform/print.h"

namespace {

using Command = Text16<128>;

constexpr UINTN kShortestCommand = 6;
constexpr UINTN kTypePosition = 3;
constexpr UINTN kFormatPosition = 4;
constexpr std::u16string_view kFormats[] = {u"f:", u"s:", u"w:", u"dw:"};

Command EdtCommandTable[9];
UINT32 EdtCommandCount;

UINT8 TypeOf(std::u16string_view command) { return StrHexToUint32(command.substr(kTypePosition, 1)); }

bool HasFormat(std::u16string_view command, std::u16string_view format) {
  return command.substr(kFormatPosition).starts_with(format);
}

std::u16string_view ValueOf(std::u16string_view command) { return command.substr(command.find(u':') + 1); }

// Why the value is not what its format says, or null when it is. Text goes to the firmware in 8 bits.
const CHAR16* FlawOf(std::u16string_view command) {
  const std::u16string_view value = ValueOf(command);
  if (HasFormat(command, u"s:")) {
    const bool wide = std::ranges::any_of(value, [](CHAR16 c) { return c > 0xFF; });
    return wide ? u"Text holds a character above 0xFF." : nullptr;
  }
  const bool is_word = HasFormat(command, u"w:");
  if (!is_word && !HasFormat(command, u"dw:")) return nullptr;
  const bool sound = value.size() <= (is_word ? 4U : 8U) && IsHexNumber(value);
  if (sound) return nullptr;
  return is_word ? u"Value is not a hex number of 1 to 4 digits."
                 : u"Value is not a hex number of 1 to 8 digits.";
}

bool Warn(const CHAR16* warning) {
  Print(u"Warning - %s\r\n", warning);
  return false;
}

PoolBuffer GetEdtCommandValue(std::u16string_view command) {
  const auto value = Command::From(ValueOf(command));
  LogDetail(u"command (%s)\r\nvalue   (%s)\r\n\r\n", command, value.View());
  if (value.Empty()) return {};
  if (HasFormat(command, u"f:")) {
    PoolBuffer content = ReadFile(value.chars);
    if (!content) Print(u"\rLoad file (%s) fail.\n", value.View());
    return content;
  }
  if (HasFormat(command, u"s:")) {
    const auto narrow = Text8<128>::From(value.View());
    return PoolBuffer(AllocateCopyPool(ViewOf(narrow.chars, value.View().size())));
  }
  const UINT32 number = StrHexToUint32(value.View());
  return PoolBuffer(AllocateCopyPool(BytesOf(number).first(HasFormat(command, u"dw:") ? 4 : 2)));
}

bool WriteCommand(const Command& command) {
  const UINT8 type = TypeOf(command.View());
  Print(u"\r                           Update type - 0x%x  \n", type);
  const PoolBuffer data = GetEdtCommandValue(command.View());
  return data && FuncUlvis_41h(type, data.Bytes().size(), nullptr) &&
         FuncUlvis_42h(kLastTransfer, data.Bytes(), 0);
}

}  // namespace

bool SetCommand_Edt(CHAR16* argument) {
  const std::u16string_view command = TextOf(argument);
  LogDetail(u"raw command (%s)\r\n", command);
  if (command.size() < kShortestCommand) return false;
  std::transform(argument, argument + kShortestCommand, argument, ToLower<CHAR16>);
  if (TypeOf(command) < 0x4 || TypeOf(command) > 0xC) return Warn(u"Type code error. (0x4-0xC)");
  if (std::ranges::none_of(kFormats, [command](auto format) { return HasFormat(command, format); })) {
    return Warn(u"Format code error.");
  }
  if (const CHAR16* flaw = FlawOf(command)) return Warn(flaw);
  if (command.size() > Command::kMaxLength) return Warn(u"Command is longer than 127 characters.");
  if (EdtCommandCount == std::size(EdtCommandTable)) return Warn(u"More than 9 edt commands.");
  EdtCommandTable[EdtCommandCount++] = Command::From(command);
  return true;
}

bool GetEnableStatus_Edt() {
  if (EdtCommandCount != 0) LogBox(u"Command -EDT |enable|");
  return EdtCommandCount != 0;
}

bool ProcUpdCommand_Edt() {
  if (RefuseDuringRoad(u"ProcUpdCommand_Edt")) return false;
  Trace trace(u"ProcUpdCommand_Edt");
  if (!CheckDriverIsStarted()) return trace.Fail(u"Driver not ready");
  Print(u"\n\n\n");
  if (!std::all_of(EdtCommandTable, EdtCommandTable + EdtCommandCount, WriteCommand)) {
    return trace.Mute(false);
  }
  Print(u"\r                           Update Progress: Completed  \n");
  return true;
}

void ClearCommands_Edt() {
  std::fill(std::begin(EdtCommandTable), std::end(EdtCommandTable), Command{});
  EdtCommandCount = 0;
}
