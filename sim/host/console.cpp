#include "sim/host/machine.h"

namespace sim {
namespace {

using Output = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;

void NextRow(Console& console) {
  if (console.row + 1 < Console::kRows) {
    ++console.row;
    return;
  }
  for (auto* plane : {&console.rows, &console.colors}) {
    std::rotate(plane->begin(), plane->begin() + 1, plane->end());
  }
  console.rows.back().assign(Console::kColumns, ' ');
  console.colors.back().assign(Console::kColumns, console.color);
}

void Put(Console& console, char c) {
  console.output += c;
  if (c == '\r') {
    console.column = 0;
  } else if (c == '\n') {
    NextRow(console);
  } else {
    console.rows[console.row][console.column] = c;
    console.colors[console.row][console.column] = console.color;
    console.column = (console.column + 1) % Console::kColumns;
    if (console.column == 0) NextRow(console);
  }
}

EFI_STATUS OutputString(Output* /*self*/, const CHAR16* text) {
  for (; *text != 0; ++text) Put(machine->console, static_cast<char>(*text));
  return EFI_SUCCESS;
}

EFI_STATUS SetAttribute(Output* /*self*/, UINTN attribute) {
  machine->console.color = static_cast<char>(attribute);
  return EFI_SUCCESS;
}

EFI_STATUS SetCursorPosition(Output* /*self*/, UINTN column, UINTN row) {
  if (column >= Console::kColumns || row >= Console::kRows) return EFI_UNSUPPORTED;
  machine->console.column = column;
  machine->console.row = row;
  return EFI_SUCCESS;
}

EFI_STATUS ClearScreen(Output* self) {
  for (UINTN i = 0; i < 2 * Console::kRows; ++i) NextRow(machine->console);
  return SetCursorPosition(self, 0, 0);
}

EFI_STATUS ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* /*self*/, EFI_INPUT_KEY* key) {
  Console& console = machine->console;
  if (!console.waiting.empty()) {
    *key = {0, console.waiting.front()};
    console.waiting.pop_front();
    return EFI_SUCCESS;
  }
  if (++console.polls % 3 != 0) return EFI_NOT_READY;
  if (console.keys.empty()) {
    side::Complain("waited for a key that nobody will press");
    return EFI_DEVICE_ERROR;
  }
  *key = {0, console.keys.front()};
  console.keys.pop_front();
  console.waiting.insert(console.waiting.end(), console.repeats, key->UnicodeChar);
  return EFI_SUCCESS;
}

}  // namespace

void ConnectConsole(EFI_SYSTEM_TABLE& system) {
  static EFI_SIMPLE_TEXT_INPUT_PROTOCOL input{nullptr, ReadKeyStroke};
  static Output output{};
  output.OutputString = OutputString;
  output.SetMode = [](Output* self, UINTN /*mode*/) { return ClearScreen(self); };
  output.SetAttribute = SetAttribute;
  output.ClearScreen = ClearScreen;
  output.SetCursorPosition = SetCursorPosition;
  output.EnableCursor = [](Output* /*self*/, BOOLEAN /*visible*/) { return EFI_SUCCESS; };
  system.ConIn = &input;
  system.ConOut = &output;
}

}  // namespace sim
