#include "tests/support/rig.h"

namespace {

std::string NameOf(const sim::Call& call) {
  if (call.function == 0x1F) return Text8<16>::Formatted(u"1F:%d", call.Cl()).chars;
  if (call.function == 0x1A) return Text8<16>::Formatted(u"1A:%d,%d", call.Cl(), call.Ch()).chars;
  return Text8<16>::Formatted(u"%02X", call.function).chars;
}

}  // namespace

Rig::Rig(const sim::Config& initial)
    : Machine(initial, Image(initial.flash_size, 1, "1.00")), old(flash), image(OneByteApart(flash, initial)) {}

Rig::~Rig() {
  if (driver != nullptr) UnloadDriver();
  for (const std::string& problem : Problems()) ReportProblem(problem);
}

EFI_STATUS Rig::Launch(const std::string& ini, const Bytes& ec) { return RunLauncher({image, ini, ec}); }

void Rig::Load(const sim::Payload& payload) {
  UnloadDriver();
  driver = &LoadDriver(payload);
}

bool Rig::Init() { return Call<EFI_STATUS>(u"DriverInit") == EFI_SUCCESS; }

void Rig::Settings(std::string ini) {
  // Exactly as long as the text, so that ASan sees a write behind it.
  std::vector<CHAR8> text(ini.begin(), ini.end());
  UINT32 size = text.size();
  driver->LoadSettings(text.data(), &size);
}

void Rig::Start(const std::string& ini, const sim::Payload& payload) {
  Load(payload);
  if (!Init()) ReportProblem("DriverInit failed");
  Settings(ini);
  Forget();
}

FUNCTIONAL_SWITCH Rig::Switches() {
  FUNCTIONAL_SWITCH switches{};
  switches.Revision = 3;
  driver->GetFunctionalSwitch(&switches);
  return switches;
}

void Rig::Switch(const std::function<void(FUNCTIONAL_SWITCH&)>& change) {
  FUNCTIONAL_SWITCH switches = Switches();
  if (change) change(switches);
  driver->SetFunctionalSwitch(&switches);
}

bool Rig::Secure(const Bytes& bios, const Bytes& ec) {
  return driver->RunSecureUpdate(bios.data(), bios.size(), ec.data(), ec.size()) == EFI_SUCCESS;
}

bool Rig::Shell(const Bytes& file) { return driver->ProtoRunShellUpdate(file.data(), file.size()) == EFI_SUCCESS; }

std::string Rig::Take(CHAR16* text) {
  const std::u16string_view view = TextOf(text);
  std::string narrow(view.begin(), view.end());
  if (text != nullptr) memory.Free(text);
  return narrow;
}

std::string Rig::Blocks(const Bytes& wanted) const {
  std::string letters;
  const UINTN size = flash.size() / 16;
  for (UINTN at = 0; at < flash.size(); at += size) {
    const ByteView block = Clip(ByteView(flash), at, size);
    letters += HoldsAt(old, at, block) ? '.' : HoldsAt(wanted, at, block) ? 'W' : '?';
  }
  return letters;
}

std::string Rig::Sequence() const {
  std::string sequence;
  for (UINTN first = 0, end = 0; first < calls.size(); first = end) {
    while (end < calls.size() && NameOf(calls[end]) == NameOf(calls[first])) ++end;
    sequence += (first != 0 ? " " : "") + NameOf(calls[first]) + (end - first > 1 ? "*" + std::to_string(end - first) : "");
  }
  return sequence;
}

std::string Rig::Finish() {
  if (driver != nullptr) Call<bool>(u"FuncUlvis_16h");
  const sim::LoggedCall& call = calls.back();
  if (call.function != 0x16) return "no 16h";
  return std::to_string(call.Cl()) + std::to_string(call.Ch()) + std::to_string(call.request[12]);
}

std::string Rig::Said() const {
  std::string said;
  for (const char c : console.output) {
    if (c == '\n' && said.ends_with('\r')) said.pop_back();
    said += c;
  }
  return said;
}

void Rig::Forget() {
  calls.clear();
  console.output.clear();
  board.stalls.clear();
}
