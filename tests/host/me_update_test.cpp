// The external ME update: what its command line may hold, and what a failed step leaves on the volume.
#include "tests/host/test.h"

namespace {

const Bytes kResources = Resource("FwUpdLcl.efi", ToBytes("tool")) + Resource("me.bin", ToBytes("me"));

// The files as the script found them; empty when it was not run.
std::map<std::string, Bytes> seen;

void RunScript(const CHAR16* /*script*/) { seen = sim::machine->disks.volumes[0].files; }

// From a package, when `resources` are given; else with a utility of the user's on the volume.
void StartMeUpdate(Rig& rig, const std::string& settings, const Bytes& resources = {}) {
  seen.clear();
  if (resources.empty()) {
    rig.File("fwupdlcl.efi") = ToBytes("the user's utility");
  } else {
    rig.File("app.efi") = PackRecord("$ROM_PACK", {}) + resources;
  }
  rig.Start("[UpdateOEMME]\n" + settings);
  rig.driver->SetShellExecuteCallback(RunScript);
  if (resources.empty()) return;
  rig.Call(u"SetApplicationName", u"app.efi");
  rig.Call<bool>(u"SetPackageStatus");
}

TEST(MeUpdate, TheCommandLineCanOnlyAddArguments) {
  const std::string characters = "Error: MEFileName and Command must not hold | < > % ^ or control characters.\n";
  const std::string quotes = "Error: MEFileName and Command must not hold an odd number of \".\n";
  const std::string too_long = "Error: MEFileName and Command make a script line of over 1023 characters.\n";
  // With its last argument quoted, so that a line cut short would leave a quote open.
  const std::string kLongest = "-name \"" + std::string(1023 - 23 - 8, 'n') + "\"";
  const std::string kLongestLine = "FwUpdLcl.efi -f me.bin " + kLongest;
  const struct {
    std::string settings;
    std::string said;  // Empty when the line is run.
    const char* line;
  } cases[] = {
      {"MEFileName=me.bin\nCommand=-allow %x%", characters, nullptr},
      {"MEFileName=me%x%.bin", characters, nullptr},
      {"MEFileName=me.bin\nCommand=-allow ^> all", characters, nullptr},
      {"MEFileName=me^.bin", characters, nullptr},
      {"MEFileName=me.bin\nCommand=-name \"a b", quotes, nullptr},
      {"MEFileName=me.bin\"", quotes, nullptr},
      {"MEFileName=\"me.bin\"\nCommand=-name \"a b\" -q", "", "FwUpdLcl.efi -f \"me.bin\" -name \"a b\" -q"},
      {"MEFileName=me.bin\nCommand=\"\"", "", "FwUpdLcl.efi -f me.bin \"\""},
      // The script line holds 1023 characters at most.
      {"MEFileName=me.bin\nCommand=" + kLongest + "a", too_long, nullptr},
      {"MEFileName=me.bina\nCommand=" + kLongest, too_long, nullptr},
      {"MEFileName=me.bin\nCommand=" + kLongest, "", kLongestLine.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    Rig rig;
    StartMeUpdate(rig, c.settings);
    const auto before = rig.disks.volumes[0].files;
    EXPECT_EQ(rig.Shell(rig.image), c.said.empty());
    if (!c.said.empty()) {
      EXPECT_EQ(rig.Said(), c.said);
      EXPECT_EQ(rig.disks.volumes[0].files, before);
      EXPECT_THAT(seen, IsEmpty());
      EXPECT_TRUE(rig.Untouched());
      // Before the security probes, the before-flash notice and the PFAT query.
      EXPECT_EQ(rig.Sequence(), "");
      continue;
    }
    EXPECT_EQ(ToText(seen["\\fwupdpmx.nsh"]), c.line);
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  }
}

// After each failure the volume holds what it held before (the script may stay, as it is always replaced),
// and a second run with a whole package is refused only for a file of the user's.
TEST(MeUpdate, AFailedStepLeavesNothingOfItsOwnInTheWayOfTheNextRun) {
  const std::string no_utility = "Warning! - utility (FwUpdLcl.efi) not found in current package.\n";
  const std::string no_me_file = "Warning! - ME File (me.bin) not found in current package.\n";
  const std::string in_the_way = "Error: The file me.bin is in the way of the ME update.\n";
  const std::string utility_in_the_way = "Error: The file fwupdlcl.EFI is in the way of the ME update.\n";
  const Bytes utility_alone = Resource("FwUpdLcl.efi", ToBytes("tool"));
  // Room for the two extracted files, of 6 bytes, and not for the script.
  const Arrange no_room = [](Rig& r) {
    UINT64 used = 0;
    for (const auto& [path, content] : r.disks.volumes[0].files) used += content.size();
    r.disks.volumes[0].capacity = used + 6 + 10;
  };
  const struct {
    const char* name;
    std::string me_file;
    Bytes resources;
    Arrange arrange;
    std::string said;
  } cases[] = {
      {"no utility in the package", "me.bin", Resource("me.bin", ToBytes("me")), {}, no_utility},
      {"no ME file in the package", "me.bin", utility_alone, {}, no_me_file},
      {"no ME file, on a volume that cannot delete the utility", "me.bin", utility_alone,
       [](Rig& r) { r.disks.volumes[0].undeletable = {"\\fwupdlcl.efi"}; }, no_me_file},
      {"the ME file named as the utility", "fwupdlcl.EFI", kResources, {}, utility_in_the_way},
      {"no room for the script", "me.bin", kResources, no_room, ""},
      {"no room for the utility", "me.bin", kResources, [](Rig& r) { r.disks.volumes[0].capacity = 0; },
       "Error: The file FwUpdLcl.efi could not be extracted.\n"},
      {"an old error.log that stays", "me.bin", kResources,
       [](Rig& r) { r.File("error.log"), r.disks.volumes[0].undeletable = {"\\error.log"}; },
       "Error: The old error.log cannot be deleted.\n"},
      {"a file of the user's", "me.bin", kResources, [](Rig& r) { r.File("me.bin") = ToBytes("mine"); }, in_the_way},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    StartMeUpdate(rig, "MEFileName=" + c.me_file, c.resources);
    if (c.arrange) c.arrange(rig);
    const auto before = rig.disks.volumes[0].files;
    EXPECT_FALSE(rig.Shell(rig.image));
    EXPECT_EQ(rig.Said(), c.said);
    auto after = rig.disks.volumes[0].files;
    after.erase("\\fwupdpmx.nsh");
    EXPECT_EQ(after, before);
    EXPECT_THAT(seen, IsEmpty());
    EXPECT_TRUE(rig.Untouched());

    rig.disks.volumes[0] = sim::Volume();
    rig.disks.volumes[0].files = before;
    StartMeUpdate(rig, "MEFileName=me.bin", kResources);
    const bool users = c.said == in_the_way;
    EXPECT_EQ(rig.Shell(rig.image), !users);
    EXPECT_THAT(rig.Said(), StartsWith(users ? in_the_way : "\n\n\n\n"));
    EXPECT_EQ(rig.Blocks(), users ? kNothingWritten : kWholeUpdate);
    EXPECT_EQ(rig.HasFile("me.bin") ? ToText(rig.File("me.bin")) : "", users ? "mine" : "");
  }
}

// A fault that strikes before the script runs leaves neither extracted file, whatever it stops. After the
// script, a fault may keep one of them from being deleted, and nothing can help that.
TEST(MeUpdate, AFailedFileOperationBlocksNoLaterRun) {
  static bool struck_before_script = false;
  const auto run = [](Rig& rig) {
    StartMeUpdate(rig, "MEFileName=me.bin", kResources);
    rig.driver->SetShellExecuteCallback([](const CHAR16* script) {
      struck_before_script = sim::machine->disks.operations.seen > sim::machine->disks.operations.failing;
      RunScript(script);
    });
    return rig.Shell(rig.image);
  };
  UINT64 operations = 0;
  {
    Rig rig;
    ASSERT_TRUE(run(rig));
    operations = rig.disks.operations.seen;
  }
  for (const bool halves : {false, true}) {
    for (UINT64 k = 0; k < operations; ++k) {
      SCOPED_TRACE("k = " + std::to_string(k));
      Rig rig;
      rig.disks.operations.failing = k;
      rig.disks.fails_by_halves = halves;
      const bool success = run(rig);
      if (!seen.empty() && !struck_before_script) continue;
      EXPECT_FALSE(rig.HasFile("fwupdlcl.efi") || rig.HasFile("me.bin"));
      EXPECT_TRUE(success || rig.Untouched());
      rig.disks.operations.failing = ~UINT64{0};
      EXPECT_TRUE(run(rig));
      EXPECT_EQ(rig.Blocks(), kWholeUpdate);
    }
  }
}

// A run that was cut before it deleted what it extracted leaves the package's very bytes; only those are
// taken, and deleted afterwards as this run's own. Any other file stays refused, and is not read unless it
// has the resource's size.
TEST(MeUpdate, AFileThatHoldsThePackagesBytesIsTakenAsExtracted) {
  const std::string me_in_the_way = "Error: The file me.bin is in the way of the ME update.\n";
  const struct {
    const char* name;
    std::map<std::string, Bytes> left;
    std::string said;  // Empty when the utility runs.
  } cases[] = {
      {"both files", {{"fwupdlcl.efi", ToBytes("tool")}, {"me.bin", ToBytes("me")}}, ""},
      {"the ME file", {{"me.bin", ToBytes("me")}}, ""},
      {"the utility", {{"fwupdlcl.efi", ToBytes("tool")}}, ""},
      {"other bytes of the same size", {{"me.bin", ToBytes("mE")}}, me_in_the_way},
      {"one byte more", {{"me.bin", ToBytes("me!")}}, me_in_the_way},
      {"one byte less", {{"me.bin", ToBytes("m")}}, me_in_the_way},
      {"a large file", {{"me.bin", Bytes(64 * kMiB)}}, me_in_the_way},
      {"another utility", {{"fwupdlcl.efi", ToBytes("tooL")}}, "Error: The file FwUpdLcl.efi is in the way of the ME update.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    StartMeUpdate(rig, "MEFileName=me.bin", kResources);
    for (const auto& [name, content] : c.left) rig.File(name) = content;
    const auto before = rig.disks.volumes[0].files;
    rig.memory.peak = rig.memory.in_use;
    EXPECT_EQ(rig.Shell(rig.image), c.said.empty());
    if (!c.said.empty()) {
      EXPECT_EQ(rig.Said(), c.said);
      EXPECT_EQ(rig.disks.volumes[0].files, before);
      EXPECT_EQ(rig.Sequence(), "");
      EXPECT_LT(rig.memory.peak, 64 * kMiB);
      continue;
    }
    EXPECT_EQ(ToText(seen["\\fwupdlcl.efi"]), "tool");
    EXPECT_EQ(ToText(seen["\\me.bin"]), "me");
    EXPECT_FALSE(rig.HasFile("fwupdlcl.efi") || rig.HasFile("me.bin"));
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  }
}

// Cut runs leave temporary names behind; when the last one is taken, the console names the files to
// delete, before the firmware hears of a flash. A file that needs no extraction needs no name.
TEST(MeUpdate, TemporaryNamesThatAreUsedUpAreNamedBeforeAnyFirmwareCall) {
  const struct {
    std::string file;
    UINTN taken;
    std::map<std::string, Bytes> left;
    std::string said;  // Empty when the utility runs.
  } cases[] = {
      {"fwupdpmx.nsh", 16, {}, "Error: No name is free: delete \\FwUpdPMX.nsh.0.tmp to .15.tmp.\n"},
      {"fwupdpmx.nsh", 15, {}, ""},
      {"fwupdlcl.efi", 16, {}, "Error: No name is free: delete \\FwUpdLcl.efi.0.tmp to .15.tmp.\n"},
      {"fwupdlcl.efi", 15, {}, ""},
      {"fwupdlcl.efi", 16, {{"fwupdlcl.efi", ToBytes("tool")}}, ""},
      {"me.bin", 16, {}, "Error: No name is free: delete \\me.bin.0.tmp to .15.tmp.\n"},
      {"me.bin", 16, {{"me.bin", ToBytes("me")}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.taken));
    Rig rig;
    StartMeUpdate(rig, "MEFileName=me.bin", kResources);
    for (UINTN i = 0; i < c.taken; ++i) rig.File(c.file + "." + std::to_string(i) + ".tmp") = ToBytes("cut");
    for (const auto& [name, content] : c.left) rig.File(name) = content;
    const auto before = rig.disks.volumes[0].files;
    EXPECT_EQ(rig.Shell(rig.image), c.said.empty());
    if (c.said.empty()) {
      EXPECT_EQ(ToText(seen["\\fwupdpmx.nsh"]), "FwUpdLcl.efi -f me.bin ");
      EXPECT_EQ(rig.Blocks(), kWholeUpdate);
      continue;
    }
    EXPECT_EQ(rig.Said(), c.said);
    EXPECT_EQ(rig.disks.volumes[0].files, before);
    EXPECT_EQ(rig.Sequence(), "");
  }
}

}  // namespace
