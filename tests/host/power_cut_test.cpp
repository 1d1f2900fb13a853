// The power fails after the k-th firmware call, and before or in the k-th file operation, for every k; then
// the machine starts again and the same input is run once more. The flash must then hold what one clean run writes, or else the
// second run refuses and writes nothing, with the reserved blocks still old.
#include "tests/host/test.h"

namespace {

constexpr const CHAR16* kVariable = u"FlashINISettings";

struct Road {
  const char* name;
  std::string_view plan;          // The blocks that one clean run writes; kNothingWritten: it refuses.
  Arrange arrange;                // The machine before the first run. What it holds outlives the cut.
  std::function<bool(Rig&)> run;  // From loading the driver on. True when the tool reported success.
  bool finishes = false;          // The second run succeeds, unless the cut left the flash finished.
};

const Bytes kEc = Noise(64 * kKiB, 3);

// What a front end does to update, up to the road's end. The calls after it come when the update is done.
bool RunShellRoad(Rig& rig, const std::string& ini, const Bytes& file) {
  rig.Load();
  if (!rig.Init()) return false;
  rig.Settings(ini);
  return rig.Shell(file);
}

Arrange SettingsVariable(const std::string& text, const Arrange& then = {}) {
  return [=](Rig& rig) {
    rig.board.variables[kVariable] = ToBytes(text);
    if (then) then(rig);
  };
}

// Blocks of 8 KiB are larger than the reserved ranges: the two that touch one and an open block stay out,
// and the flash holds those open blocks' bytes already, unless the last one is new too.
Arrange ArrangePfat(bool last_is_new) {
  return [=](Rig& rig) {
    rig.config.has_pfat = true;
    Bytes image = Patched(rig.old, 0, Part(rig.image, 0, 8 * kBlock));
    image = Patched(image, 12 * kBlock, Part(rig.image, 12 * kBlock, last_is_new ? 4 * kBlock : 2 * kBlock));
    rig.image = image;
  };
}

bool RunPfat(Rig& rig) { return RunShellRoad(rig, "", Pfat(rig.image, 2 * kBlock)); }

// The ME utility and its image come from the package, which the front end names as its application file.
const std::string kMeUpdate = "[UpdateOEMME]\nMEFileName=me.bin";

Arrange ArrangeMePackage(const Arrange& then = {}) {
  return [=](Rig& rig) {
    rig.File("app.efi") =
        PackRecord("$ROM_PACK", {}) + Resource("FwUpdLcl.efi", ToBytes("tool")) + Resource("me.bin", Bytes(3000, 0x3E));
    if (then) then(rig);
  };
}

bool RunMeFromPackage(Rig& rig, const std::string& ini) {
  rig.Load();
  if (!rig.Init()) return false;
  rig.Settings(ini);
  rig.driver->SetShellExecuteCallback([](const CHAR16*) {});
  rig.Call(u"SetApplicationName", u"app.efi");
  rig.Call<bool>(u"SetPackageStatus");
  return rig.Shell(rig.image);
}

const Road kRoads[] = {
    {"Launcher", kWholeUpdate, {}, [](Rig& r) { return r.Launch("[none]", kEc) == EFI_SUCCESS; }},
    {"ShellWithVariable", "........W...WW.W", SettingsVariable("[Region]\nBIOS=1"),
     [](Rig& r) { return RunShellRoad(r, "[none]", r.image); }},
    {"ShellWithVariableOpeningTheStore", "WWWWWWWWWW..WW.W", SettingsVariable("[ForceFlash]\nVariable=1", Opening({2})),
     [](Rig& r) { return RunShellRoad(r, "[none]", r.image); }},
    {"PfatWithBlocksLargerThanTheReservedRanges", "WWWWWWWW....WW..", ArrangePfat(false), RunPfat},
    {"PfatThatWouldLeaveNewBytesOut", kNothingWritten, ArrangePfat(true), RunPfat},
    {"MeFromThePackage", kWholeUpdate, ArrangeMePackage(), [](Rig& r) { return RunMeFromPackage(r, kMeUpdate); }, true},
    {"MeFromThePackageWithVariable", kWholeUpdate, ArrangeMePackage(SettingsVariable(kMeUpdate)),
     [](Rig& r) { return RunMeFromPackage(r, "[none]"); }, true},
    {"ShellWithTheSameVersionForbidden", kWholeUpdate, [](Rig& r) { r.config.policy = 0x03; },
     [](Rig& r) { return RunShellRoad(r, "", r.image); }, true},
    {"ShellWithAPrivateRangeInsideTheTopBlock", "WWWWWWWWW...WWW.",
     [](Rig& r) {
       r.config.private_map = {{0, 16 * kBlock - 0x800, 0x800}};
     },
     [](Rig& r) { return RunShellRoad(r, "", r.image); }, true},
    // A cut in its write leaves the whole 32 KiB block erased.
    {"LauncherWithABlockOf32KiB", kWholeUpdate,
     [](Rig& r) {
       r.config.blocks = {{32 * kKiB, 1}, {kBlock, 8}};
     },
     [](Rig& r) { return r.Launch("[none]", kEc) == EFI_SUCCESS; }, true},
};

// What lies outside the flash and outlives the power: the variables and the disks. A dead firmware writes
// no more to the flash, but the tool on the host runs on after the cut, as no machine would.
struct Stored {
  std::map<std::u16string, Bytes> variables;
  std::map<std::u16string, UINT32> attributes;
  std::deque<sim::Volume> volumes;

  explicit Stored(const Rig& rig)
      : variables(rig.board.variables), attributes(rig.board.attributes), volumes(rig.disks.volumes) {}

  void Restore(Rig& rig) const {
    rig.board.variables = variables;
    rig.board.attributes = attributes;
    rig.disks.volumes = volumes;
  }
};

// The firmware starts afresh, as after a reset, and without faults; so do the disks.
void PowerOn(Rig& rig) {
  sim::Config config = rig.config;
  config.faults = {};
  rig.firmware = sim::Firmware{config};
  // A running firmware still knows its name when the block with its version table has been erased.
  rig.after_answer = [](UINT8 function, sim::Registers& r) {
    if (function == 0x11) CopyBytes({reinterpret_cast<UINT8*>(r.rdi), 16}, BytesOf(u"Kestrel"));
  };
  rig.disks.operations = {};
  rig.disks.fails_by_halves = rig.disks.cuts_power = rig.disks.powerless = false;
  rig.disks.at_cut = nullptr;
  rig.Forget();
}

// Arranges where the power fails; `at_cut` is to receive what outlives it.
using Cut = std::function<void(Rig&, std::optional<Stored>& at_cut)>;

Cut AfterCall(UINT32 k) {
  return [k](Rig& rig, std::optional<Stored>& at_cut) {
    rig.config.faults = {{sim::kAnyFunction, 1, 1, k, Fault::kCutPower}};
    rig.after_answer = [&rig, &at_cut](UINT8, sim::Registers&) {
      if (rig.firmware.dead && !at_cut) at_cut.emplace(rig);
    };
  };
}

// Before the k-th file operation, or half-way through a read or a write.
Cut InFileOperation(UINT64 k, bool half_way) {
  return [=](Rig& rig, std::optional<Stored>& at_cut) {
    rig.disks.operations.failing = k;
    rig.disks.cuts_power = true;
    rig.disks.fails_by_halves = half_way;
    rig.disks.at_cut = [&rig, &at_cut] { at_cut.emplace(rig); };
  };
}

void RunAgainAfter(const Road& road, const Bytes& clean, const Cut& cut) {
  Rig rig;
  if (road.arrange) road.arrange(rig);
  std::optional<Stored> at_cut;
  cut(rig, at_cut);
  road.run(rig);
  ASSERT_TRUE(at_cut.has_value());
  // From a cut in a file operation on, the volumes stand still, but for that operation's own half.
  if (rig.disks.powerless) at_cut->volumes = rig.disks.volumes;
  at_cut->Restore(rig);

  PowerOn(rig);
  const Bytes before = rig.flash;
  if (road.run(rig)) {
    EXPECT_TRUE(rig.flash == clean) << rig.Blocks();
    return;
  }
  EXPECT_TRUE(!road.finishes || before == clean) << rig.Said();
  EXPECT_TRUE(rig.flash == before);
  EXPECT_THAT(rig.CallsOf(0x15), IsEmpty());
  EXPECT_THAT(rig.CallsOf(0x42), IsEmpty());
  const std::string blocks = rig.Blocks();
  for (UINTN i = 0; i < blocks.size(); ++i) EXPECT_TRUE(blocks[i] == '.' || road.plan[i] == 'W') << blocks;
}

class PowerCut : public testing::TestWithParam<Road> {};

TEST_P(PowerCut, ASecondRunWritesWhatOneCleanRunWritesOrNothing) {
  const Road& road = GetParam();
  Bytes clean;
  UINTN calls = 0;
  UINT64 operations = 0;
  {
    Rig rig;
    if (road.arrange) road.arrange(rig);
    ASSERT_EQ(road.run(rig), road.plan != kNothingWritten);
    ASSERT_EQ(rig.Blocks(), road.plan);
    clean = rig.flash;
    calls = rig.calls.size();
    operations = rig.disks.operations.seen;
  }
  for (UINT32 k = 0; k < calls && !HasFailure(); ++k) {
    SCOPED_TRACE("cut after call " + std::to_string(k));
    RunAgainAfter(road, clean, AfterCall(k));
  }
  for (UINT64 k = 0; k < operations && !HasFailure(); ++k) {
    for (const bool half_way : {false, true}) {
      SCOPED_TRACE("cut in file operation " + std::to_string(k) + (half_way ? ", half-way" : ""));
      RunAgainAfter(road, clean, InFileOperation(k, half_way));
    }
  }
}

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

INSTANTIATE_TEST_SUITE_P(Roads, PowerCut, testing::ValuesIn(kRoads));

}  // namespace
