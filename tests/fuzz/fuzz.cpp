// The fuzzers, one for each kind of outside input. FUZZ_TARGET chooses; its seeds are written into the
// directory FUZZ_CORPUS. Besides the sanitisers, a rig's complaints and leaks count as findings.
#include <cstdio>
#include <cstdlib>

#include "launcher/firmware_volume.h"
#include "tests/support/files.h"
#include "tests/support/rig.h"

void ReportProblem(const std::string& problem) {
  std::fprintf(stderr, "problem: %s\n", problem.c_str());
  std::abort();
}

namespace {

// Blocks of 256 bytes keep a whole image within an input.
constexpr UINT32 kTinyBlock = 256;
const sim::Config kTinyFlash = SmallFlash(kTinyBlock);
const Bytes kImage = Image(kTinyFlash.flash_size, 2);

// Zeros once the input has run out.
Bytes Take(Bytes& input, UINTN size) {
  Bytes taken = Patched(Bytes(size), 0, input);
  input = Part(input, size, input.size());
  return taken;
}

void Prepare(Rig& rig) {
  rig.keeps_calls = false;
  rig.console.keys.assign(16, u'y');
  // Settings and switch records may open any reserved range, so the firmware cannot tell a wrong write there.
  for (sim::List<sim::Area, 4>* map : {&rig.config.protection_map, &rig.config.private_map}) {
    for (UINT32 i = 0; i < map->count; ++i) map->items[i].opened = true;
  }
}

void IgnoreScript(const CHAR16* /*script*/) {}

void FuzzSettings(Bytes input) {
  const bool updates = Take(input, 1)[0] % 8 == 0;
  Rig rig(kTinyFlash);
  Prepare(rig);
  rig.Load();
  if (updates) rig.Init();
  rig.Settings(ToText(input));
  rig.Take(rig.driver->GetSecurityAcWarning());
  rig.driver->CheckPwrStatus();
  rig.driver->ProtoInitialSmi();
  rig.Call(u"GetKolvInfo_FD", static_cast<CHAR16**>(nullptr), static_cast<CHAR16**>(nullptr));
  rig.driver->SetShellExecuteCallback(IgnoreScript);
  if (updates) rig.Shell(kImage);
}

std::vector<Bytes> SettingsSeeds() {
  const Bytes entries = ToBytes(
      "[MULTI_FD]\nFlag=1\nFD#00=IO,C0,03,01,a\nFD#01=PCI,0,1F,0,0,FF,1,a, ,c\nFD#02=MPCIIO,2,PCI-0-1-0-0-F-1,IO-8-0100-0,a\n"
      "FD#03=ID,x,a\n[BIOSVersionFormat]\nBIOSVFEnable=1\nVersionFormat=DDN.XT\n[UpdateOEMME]\nMEFileName=m\nCommand=c");
  return {Bytes{0} + LoadFile(ProjectFile("payload/platform.ini")), Bytes{0} + entries, Bytes{1} + entries};
}

// Two bytes of platform, the switches from the regions to the EC flags, and then the file.
constexpr UINTN kSwitchesBegin = offsetof(FUNCTIONAL_SWITCH, Bios);
constexpr UINTN kSwitchesSize = offsetof(FUNCTIONAL_SWITCH, EnableLog) - kSwitchesBegin;
enum Platform : UINT8 { kPfat = 1, kCapsule = 2, kOemSecure = 4, kSecureRoad = 8, kRightPfatSum = 16, kWrappedInKvb = 0xE0 };

void FuzzUpdateInput(Bytes input) {
  const Bytes platform = Take(input, 2);
  const Bytes switches = Take(input, kSwitchesSize);
  const auto has = [&](Platform bits) { return (platform[0] & bits) == bits; };
  Rig rig(kTinyFlash);
  Prepare(rig);
  rig.config.has_pfat = has(kPfat);
  rig.config.has_capsule = has(kCapsule);
  rig.config.has_oem_secure = has(kOemSecure);
  rig.config.policy = platform[1];
  rig.Start();
  rig.Switch([&](auto& s) { CopyBytes({reinterpret_cast<UINT8*>(&s) + kSwitchesBegin, kSwitchesSize}, switches); });
  // No fuzzer would guess the sums.
  if (has(kRightPfatSum)) input = WithPfatSum(input);
  if (has(kWrappedInKvb)) input = Kvb(Patched(Bytes(512 * kKiB), 0, input));
  has(kSecureRoad) ? rig.Secure(input) : rig.Shell(input);
  const bool firmware_writes = (platform[0] & (kPfat | kCapsule | kOemSecure)) != 0;
  if (!firmware_writes && rig.Blocks()[14] != '.') ReportProblem("the private block has changed");
}

std::vector<Bytes> UpdateInputSeeds() {
  const auto seed = [](UINT8 platform, const Bytes& switches, const Bytes& file) {
    return Bytes{platform, 0x07} + Patched(Bytes(kSwitchesSize), 0, switches) + file;
  };
  return {seed(0, {}, kImage),
          seed(kSecureRoad, {0, 0, 1}, Image(4 * kTinyBlock, 3)),
          seed(0, {1}, Part(kImage, 8 * kTinyBlock, kMiB)),
          seed(kCapsule, {}, SecurePackage(kImage, Bytes(9))),
          seed(kPfat | kRightPfatSum, {}, Pfat(kImage, 4 * kTinyBlock)),
          seed(kWrappedInKvb, {1}, kImage),
          seed(0, {}, Kvb({}, true))};
}

void FuzzRecords(Bytes input) {
  Rig rig(kTinyFlash);
  Prepare(rig);
  rig.Load();
  void* image = nullptr;
  UINT32 size = 0;
  if (!IsError(rig.driver->ProtoLoadPackageFD(input.data(), input.size(), u"b.fd", &image, &size))) rig.memory.Free(image);
  rig.File("app.efi") = input;
  rig.Call(u"SetApplicationName", u"app.efi");
  rig.Call<bool>(u"SetPackageStatus");
  // Only the ME update extracts resources.
  if (!rig.Call<bool>(u"GetPackageStatus") || !FindSignature(input, ViewOf("$EXT_RESRC"))) return;
  rig.Init();
  rig.Settings("[UpdateOEMME]\nMEFileName=me.bin");
  rig.driver->SetShellExecuteCallback(IgnoreScript);
  rig.Shell(kImage);
}

std::vector<Bytes> RecordSeeds() {
  const Bytes first = PackRecord("$ROM_PACK", Bytes(8, 1));
  return {first + ImageList(3, "a.fd") + PackRecord("$ROM_P01_", Bytes(4), "b.fd") + PackRecord("$INI_PACK", Bytes(4)),
          first + Resource("FwUpd", Bytes(4)) + Resource("me.bin", Bytes(4))};
}

void FuzzVolumes(Bytes input) {
  // Mends the first header's sum.
  UINT16 sum = 0;
  for (UINTN at = 0; at < 0x48; at += 2) sum += at != 0x32 ? Read<UINT16>(input, at).value_or(0) : 0;
  const Bytes image = Patched(input, 0x32, Le16(-sum));
  const auto volume = FindFvWithFile(image);
  if (volume && !FindSignature(*volume, MarkedFileName())) ReportProblem("a volume without the marked file");
}

std::vector<Bytes> VolumeSeeds() {
  const Bytes other = FfsFile(Bytes(16, 3), 0xF0);
  return {FirmwareVolume(other, 0x80) + FirmwareVolume(other + FfsFile(MarkedFileName()), 0x100)};
}

ByteSpan ReplyOf(UINT8 function, const sim::Registers& r, bool second) {
  const auto at = [](UINT64 address, UINTN size) { return ByteSpan(reinterpret_cast<UINT8*>(address), size); };
  switch (function) {
    case 0x10: return at(r.rdi, 124);
    case 0x11: return at(r.rdi, 319);
    case 0x12:
    case 0x13: return at(second ? r.rsi : r.rdi, 512);
    case 0x17:
    case 0x1E: return at(r.rdi + (second ? 0x100 : 0), 512);
    case 0x19:
    case 0x44: return at(r.rdi, 100);
    case 0x41:
    case 0x45: return at(r.rcx, 52);
    default: return {};
  }
}

// After a byte that chooses what to run, edits of four bytes: a function, where, an offset and a value.
void ApplyEdits(ByteView edits, UINT8 function, sim::Registers& r) {
  const sim::Registers answered = r;
  for (; edits.size() >= 4; edits = edits.subspan(4)) {
    if (edits[0] != function) continue;
    const ByteSpan reply = Clip(ReplyOf(function, answered, edits[1] % 2 != 0), edits[2]);
    switch (edits[1] / 2 % 4) {
      case 0: FillBytes(Clip(reply, 0, 1), edits[3]); break;
      case 1: FillBytes(reply, edits[3]); break;
      case 2: r.rax = edits[2] << 8 | edits[3]; break;
      default: r.rcx = edits[2] << 8 | edits[3];
    }
  }
}

void RunAgainstReplies(Rig& rig, UINT8 choice, const bool& is_huge) {
  rig.Load({{}, {}, Bytes(1)});
  if (choice >= 0xF0) rig.Call(u"SetEnableDbgLog", UINT8{4});
  if (!rig.Init()) return;
  rig.Settings("[CommonFlash]\n[Bios_Version_Check]\nCheckByBios=1\n[Region]\nME=" + std::to_string(choice / 4 % 2));
  rig.Call<bool>(u"FuncUlvis_19h");
  rig.Call(u"DisplayUsage");
  rig.driver->CheckPwrStatus();
  if (choice % 4 == 0) rig.Secure(choice / 8 % 2 != 0 ? Image(kKiB, 3) : kImage, Bytes(64 * kKiB));
  if (choice % 4 == 1 || choice % 4 == 2) rig.Shell(Pfat(kImage, 4 * kTinyBlock));
  rig.Call(choice % 4 == 3 && !is_huge ? u"SetCommand_g" : choice / 8 % 2 != 0 ? u"SetCommand_pq" : u"SetCommand_pr");
  rig.Call<bool>(u"FuncCommand_query", u"saved.fd");
}

void FuzzFirmwareReplies(Bytes input) {
  const UINT8 choice = Take(input, 1)[0];
  Rig rig(kTinyFlash);
  Prepare(rig);
  rig.config.has_pfat = choice % 4 == 2;
  // Such a size is only slow to read back.
  bool is_huge = false;
  rig.after_answer = [&](UINT8 function, sim::Registers& r) {
    ApplyEdits(input, function, r);
    if (function == 0x13) is_huge = Read<UINT32>(ReplyOf(function, r, false), 68) > 32 * kMiB;
  };
  RunAgainstReplies(rig, choice, is_huge);
  // A firmware that lies about its flash is bound to get calls that do not fit the real one.
  std::erase_if(rig.complaints, [](const std::string& c) { return c != "a buffer is out of reach" && !c.starts_with("freed"); });
}

std::vector<Bytes> FirmwareReplySeeds() {
  return {{0, 0x13, 1, 2, 15}, {12, 0x17, 0, 1, 1},   {1, 0x11, 2, 0, 'A'},
          {2, 0x41, 0, 14, 1}, {0xF3, 0x12, 3, 0, 1}, {4, 0x10, 2, 40, 0}};
}

void FuzzCommandLine(Bytes input) {
  // A byte above 0x7F becomes a character that only its low byte would pass for.
  std::u16string line;
  for (const UINT8 byte : input) line += static_cast<CHAR16>(byte < 0x80 ? byte : byte + 0x80);
  Rig rig(kTinyFlash);
  Prepare(rig);
  rig.config.has_filter = true;
  rig.config.filter = {0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
  rig.File("data") = Bytes(40);
  rig.Start();
  rig.Call<bool>(u"ChkFilterTbl_Argv", line.c_str());
  std::vector<std::u16string> arguments(1);
  for (const CHAR16 c : line) c == u' ' ? void(arguments.emplace_back()) : arguments.back().push_back(c);
  std::vector<const CHAR16*> argv;
  for (std::u16string& argument : arguments) {
    rig.Call<bool>(u"SetCommand_Edt", argument.data());
    argv.push_back(argument.c_str());
  }
  rig.Call(u"SetCmdLineArgument", argv.size(), std::as_const(argv).data());
  rig.Call<bool>(u"GetArguFilterStatus_Pkg", "-b -r");
  rig.Call(u"SetShellCurDir", argv.back());
  rig.driver->GetFunctionByName(argv.front());
  rig.Call<bool>(u"FuncCommand_query", argv.back());
}

std::vector<Bytes> CommandLineSeeds() {
  return {ToBytes("/ALL -b -ft:12 -r"), ToBytes("edt4w:1A2B edtAdw:12 edt9s:text edt5f:data"), ToBytes("DriverInit fs0:\\EFI")};
}

const struct Target {
  std::string_view name;
  void (*run)(Bytes);
  std::vector<Bytes> (*seeds)();
} kTargets[] = {
    {"settings", FuzzSettings, SettingsSeeds},
    {"update-input", FuzzUpdateInput, UpdateInputSeeds},
    {"records", FuzzRecords, RecordSeeds},
    {"volumes", FuzzVolumes, VolumeSeeds},
    {"firmware-replies", FuzzFirmwareReplies, FirmwareReplySeeds},
    {"command-line", FuzzCommandLine, CommandLineSeeds},
};

const Target* target;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  target = std::ranges::find(kTargets, TextOf(std::getenv("FUZZ_TARGET")), &Target::name);
  if (target == std::end(kTargets)) ReportProblem("FUZZ_TARGET names no fuzzer");
  if (const char* corpus = std::getenv("FUZZ_CORPUS")) {
    int number = 0;
    for (const Bytes& seed : target->seeds()) StoreFile(std::string(corpus) + "/seed" + std::to_string(++number), seed);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, std::size_t size) {
  target->run({data, data + size});
  return 0;
}
