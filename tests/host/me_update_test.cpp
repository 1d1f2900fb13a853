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
  const std::string characters = "Error: MEFileName and Command must not hold |, <, >, %, ^ or control characters.\n";
  const std::string quotes = "Error: MEFileName and Command must not hold an odd number of \".\n";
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
      continue;
    }
    EXPECT_EQ(ToText(seen["\\fwupdpmx.nsh"]), c.line);
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  }
}

}  // namespace
