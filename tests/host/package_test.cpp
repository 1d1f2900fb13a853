// The records of an application file, and the external ME update that uses them.
#include "tests/host/test.h"

namespace {

using namespace std::string_literals;

TEST(Package, AnImageIsChosenByItsExactName) {
  const Bytes first = PackRecord("$ROM_PACK", ToBytes("first"));
  const Bytes others = PackRecord("$ROM_P02_", ToBytes("third"), "c.fd") + PackRecord("$ROM_P03_", ToBytes("extra"), "d.fd");
  const Bytes second = PackRecord("$ROM_P01_", ToBytes("second"), "b.fd");
  const Bytes package = Bytes(7) + first + ImageList(3, "a.fd") + others;
  const struct {
    Bytes file;
    const CHAR16* name;
    EFI_STATUS status;
    const char* image;
  } cases[] = {
      {package, u"a.fd", EFI_SUCCESS, "first"},
      {package, nullptr, EFI_SUCCESS, "first"},
      {package, u"c.fd", EFI_SUCCESS, "third"},
      {package, u"C.fd", EFI_BAD_BUFFER_SIZE, ""},
      {package, u"d.fd", EFI_BAD_BUFFER_SIZE, ""},
      {first + others, u"c.fd", EFI_SUCCESS, "first"},
      // A list of one holds only the default image, whatever other records follow it.
      {first + ImageList(1, "a.fd") + second, u"a.fd", EFI_SUCCESS, "first"},
      {first + ImageList(1, "a.fd") + second, u"", EFI_SUCCESS, "first"},
      {first + ImageList(1, "a.fd") + second, u"b.fd", EFI_BAD_BUFFER_SIZE, ""},
      {first + ImageList(1, "a.fd") + second, u"other.fd", EFI_BAD_BUFFER_SIZE, ""},
      {first + ImageList(2, "a.fd") + second, u"b.fd", EFI_SUCCESS, "second"},
      {first + ImageList(0, "a.fd") + second, u"b.fd", EFI_BAD_BUFFER_SIZE, ""},
      {others, u"c.fd", EFI_VOLUME_FULL, ""},
      {Patched(first, 9, Le32(0xFFFFFFFF)), u"", EFI_VOLUME_FULL, ""},
      {first + ImageList(3, "a.fd") + Part(others, 0, 26), u"c.fd", EFI_BAD_BUFFER_SIZE, ""},
  };
  Rig rig;
  rig.Load();
  void* image = nullptr;
  UINT32 size = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    EXPECT_EQ(rig.driver->ProtoLoadPackageFD(c.file.data(), c.file.size(), c.name, &image, &size), c.status);
    EXPECT_EQ(ToText(ViewOf(image, size)), c.image);
    EXPECT_EQ(rig.Said(), c.status == EFI_BAD_BUFFER_SIZE ? "LoadPackageFD (NO match)\n" : "");
    if (image != nullptr) rig.memory.Free(std::exchange(image, nullptr));
    rig.Forget();
  }
  rig.memory.allocations.failing = rig.memory.allocations.seen;
  EXPECT_TRUE(IsError(rig.driver->ProtoLoadPackageFD(package.data(), package.size(), u"", &image, &size)));
}

TEST(Package, AFailureEndsItsTraceWithItsReason) {
  const Bytes package =
      PackRecord("$ROM_PACK", ToBytes("first")) + ImageList(2, "a.fd") + PackRecord("$ROM_P01_", ToBytes("second"), "b.fd");
  UINT32 size = 0;
  void* image = nullptr;
  const struct {
    std::function<EFI_STATUS(Rig&)> run;
    EFI_STATUS status;
    const char* exit;
  } cases[] = {
      {[&](Rig& r) { return r.driver->ProtoLoadPackageFD(package.data(), package.size(), u"", nullptr, &size); },
       EFI_INVALID_PARAMETER, "<=== LoadPackageFD (Image or its size is null)\n"},
      {[&](Rig& r) { return r.driver->ProtoLoadPackageFD(package.data(), package.size(), u"a.fd", &image, nullptr); },
       EFI_INVALID_PARAMETER, "<=== LoadPackageFD (Image or its size is null)\n"},
      // Found, but not copied: the exit line is no longer the one of a found further image.
      {[&](Rig& r) {
         r.memory.allocations.failing = r.memory.allocations.seen;
         return r.driver->ProtoLoadPackageFD(package.data(), package.size(), u"b.fd", &image, &size);
       },
       EFI_OUT_OF_RESOURCES, "<=== LoadPackageFD (Allocate memory failed)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exit);
    Rig rig;
    rig.Start(kLogEverything);
    EXPECT_EQ(c.run(rig), c.status);
    EXPECT_THAT(rig.Log(), EndsWith(c.exit));
    EXPECT_EQ(image, nullptr);
  }
}

TEST(Package, TheStatusTellsOfAWholeRecordAndTheSettingsAreUnpacked) {
  Rig rig;
  rig.Load();
  rig.Call(u"SetApplicationName", u"app.efi");
  EXPECT_FALSE(rig.Call<bool>(u"SetPackageStatus"));
  rig.File("app.efi") = Part(PackRecord("$ROM_PACK", Bytes(9)), 0, 26);
  EXPECT_TRUE(rig.Call<bool>(u"SetPackageStatus"));
  EXPECT_FALSE(rig.Call<bool>(u"GetPackageStatus"));
  rig.File("app.efi") = PackRecord("$INI_PACK", {0xDA, 0x4B}) + PackRecord("$ROM_PACK", Bytes(9));
  EXPECT_TRUE(rig.Call<bool>(u"SetPackageStatus"));
  EXPECT_TRUE(rig.Call<bool>(u"GetPackageStatus"));
  // No slot hands the text out; it is the only block that the driver holds now.
  ASSERT_EQ(rig.memory.blocks.size(), 1);
  EXPECT_EQ(ToText(ViewOf(reinterpret_cast<void*>(rig.memory.blocks.begin()->first), 2)), "[i");
}

// The files as the script found them; empty when it was not run.
std::map<std::string, Bytes> seen;
std::optional<std::string> error_log;

void RunScript(const CHAR16* script) {
  EXPECT_EQ(TextOf(script), u"FwUpdPMX.nsh");
  auto& files = sim::machine->disks.volumes[0].files;
  seen = files;
  if (error_log) files["\\error.log"] = ToBytes(*error_log);
}

void StartMeUpdate(Rig& rig, const std::string& settings, const Bytes& resources = {}) {
  seen.clear();
  error_log.reset();
  rig.Start("[UpdateOEMME]\n" + settings);
  rig.driver->SetShellExecuteCallback(RunScript);
  if (resources.empty()) {
    rig.File("fwupdlcl.efi") = ToBytes("a long file from before");
    return;
  }
  rig.File("app.efi") = PackRecord("$ROM_PACK", {}) + resources;
  rig.Call(u"SetApplicationName", u"app.efi");
  rig.Call<bool>(u"SetPackageStatus");
}

TEST(MeUpdate, RunsAFreshScriptWithFreshResourcesAndCleansUp) {
  Rig rig;
  const Bytes wrong = Resource("me.bin", ToBytes("wrong"));
  StartMeUpdate(rig, "MEFileName=me.bin\nCommand=-y\t-q",
                Patched(wrong, 10, {0}) + Patched(wrong, 12, Le32(kMiB)) + Resource("FWUPD", ToBytes("tool")) +
                    Resource("me.bin", ToBytes("me")));
  rig.File("fwupdpmx.nsh") = ToBytes(Blanks(99) + "\nreset");
  rig.File("error.log") = ToBytes("from before");
  EXPECT_TRUE(rig.Shell(rig.image));
  EXPECT_EQ(ToText(seen["\\fwupdpmx.nsh"]), "FwUpdLcl.efi -f me.bin -y\t-q");
  EXPECT_EQ(ToText(seen["\\fwupdlcl.efi"]), "tool");
  EXPECT_EQ(ToText(seen["\\me.bin"]), "me");
  EXPECT_EQ(rig.disks.volumes[0].files.size(), 1);
  EXPECT_EQ(rig.Blocks(), kWholeUpdate);
}

TEST(MeUpdate, AnErrorLogStopsTheUpdate) {
  for (const auto& [log, shown] : {std::pair{"100%s bad\n", "100%s bad"}, {"", ""}}) {
    Rig rig;
    StartMeUpdate(rig, "MEFileName=me.bin");
    error_log = log;
    EXPECT_FALSE(rig.Shell(rig.image));
    EXPECT_EQ(ToText(seen["\\fwupdpmx.nsh"]), "FwUpdLcl.efi -f me.bin ");
    EXPECT_EQ(rig.Said(), "\n ===== Warning (FwUpdLcl.efi) ========\n  "s + shown + "\n ==========\n");
    EXPECT_TRUE(rig.Untouched());
    // The utility runs once the firmware has heard that a flash begins, and its verdict is judged there.
    EXPECT_EQ(rig.Sequence(), "48 4C 1A:1,0 41*6");
  }
}

TEST(MeUpdate, RunsNothingThatItCannotVouchFor) {
  const Bytes anything = Resource("FwUpdLcl.efi", ToBytes("tool")) + Resource("me.bin", ToBytes("me"));
  const struct {
    std::string settings;
    Bytes resources;
    Arrange arrange;
    const char* said;
  } cases[] = {
      {"MEFileName=me.bin | reset", {}, {}, "must not hold"},
      {"MEFileName=me.bin\nCommand=> startup.nsh", {}, {}, "must not hold"},
      {"MEFileName=me.bin\nCommand=< x", {}, {}, "must not hold"},
      {"MEFileName=me\x1B.bin", {}, {}, "must not hold"},
      {"MEFileName=dir\\..\\victim", anything, [](Rig& r) { r.disks.volumes[0].directories = {"\\dir\\.."}; }, "ME File (dir"},
      {"MEFileName=me.bin", Resource("FwUpdLcl.efi", {}), {}, "Warning! - ME File (me.bin) not found in current package.\n"},
      {"MEFileName=me.bin", Resource("me", {}), {}, "Warning! - utility (FwUpdLcl.efi) not found in current package.\n"},
      {"MEFileName=me.bin", {}, [](Rig& r) { r.disks.volumes[0].files.clear(); }, "Warning! - utility FwUpdLcl.efi not found.\n"},
      {"MEFileName=me.bin", {}, [](Rig& r) { r.File("fwupdpmx.nsh"), r.disks.volumes[0].undeletable = {"\\fwupdpmx.nsh"}; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    StartMeUpdate(rig, c.settings, c.resources);
    if (c.arrange) c.arrange(rig);
    EXPECT_FALSE(rig.Shell(rig.image));
    EXPECT_THAT(rig.Said(), HasSubstr(c.said));
    EXPECT_THAT(seen, IsEmpty());
    EXPECT_TRUE(rig.Untouched());
    // What needs no write is refused before the firmware hears of a flash; the script is written later.
    if (*c.said != 0) {
      EXPECT_EQ(rig.Sequence(), "");
    }
  }
  Rig rig;
  StartMeUpdate(rig, "MEFileName=me.bin", anything);
  rig.driver->SetShellExecuteCallback(nullptr);
  const auto before = rig.disks.volumes[0].files;
  EXPECT_FALSE(rig.Shell(rig.image));
  EXPECT_EQ(rig.disks.volumes[0].files, before);
}

TEST(MeUpdate, TakesTheResourceOfItsOwnNameBeforeOneOfAShorterName) {
  const Bytes resources = Resource("", ToBytes("nameless")) + Resource("FwUpdLcl.efi", ToBytes("tool")) +
                          Resource("me", ToBytes("short")) + Resource("ME_CORP.BIN", ToBytes("corp"));
  const std::pair<std::string, const char*> cases[] = {
      {"me_corp.bin", "corp"}, {"me_home.bin", "short"}, {"ME", "short"}, {"m.bin", nullptr}};
  for (const auto& [me_file, content] : cases) {
    SCOPED_TRACE(me_file);
    Rig rig;
    StartMeUpdate(rig, "MEFileName=" + me_file + "\n" + kLogEverything, resources);
    EXPECT_EQ(rig.Shell(rig.image), content != nullptr);
    if (content == nullptr) {
      EXPECT_EQ(rig.Said(), "Warning! - ME File (m.bin) not found in current package.\n");
      EXPECT_THAT(rig.Log(), HasSubstr("resource not found. (m.bin)\r\n<=== HasResourceFile (resource not found)\n"));
      continue;
    }
    EXPECT_EQ(ToText(seen["\\fwupdlcl.efi"]), "tool");
    std::string path = "\\" + me_file;
    std::ranges::transform(path, path.begin(), [](char c) { return std::tolower(c); });
    EXPECT_EQ(ToText(seen[path]), content);
  }
}

TEST(MeUpdate, ExtractsNothingOverAFileThatItDidNotWrite) {
  const std::string long_name(63, 'a');
  const struct {
    std::string me_file;
    std::string kept;  // A file of the user's.
    std::string said;
  } cases[] = {
      {"app.efi", "app.efi", "Error: The file app.efi is in the way of the ME update.\n"},
      {"me.bin", "fwupdlcl.efi", "Error: The file FwUpdLcl.efi is in the way of the ME update.\n"},
      {"ME.BIN", "me.bin", "Error: The file ME.BIN is in the way of the ME update.\n"},
      // Cut to 63 characters, the name would be another file's.
      {long_name + "x", long_name, "Warning! - ME File (" + long_name + "x) not found in current package.\n"},
      {"sub\\me.bin", "sub\\me.bin", "Warning! - ME File (sub\\me.bin) not found in current package.\n"},
      {"sub/me.bin", "sub\\me.bin", "Warning! - ME File (sub/me.bin) not found in current package.\n"},
      {"fs0:me.bin", "me.bin", "Warning! - ME File (fs0:me.bin) not found in current package.\n"},
  };
  const Bytes resources = Resource("FwUpdLcl.efi", ToBytes("tool")) + Resource(long_name, ToBytes("me")) +
                          Resource("app.efi", ToBytes("me")) + Resource("me.bin", ToBytes("me")) +
                          Resource("sub", ToBytes("me")) + Resource("fs0", ToBytes("me"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.me_file);
    Rig rig;
    StartMeUpdate(rig, "MEFileName=" + c.me_file, resources);
    rig.disks.volumes[0].directories.insert("\\sub");
    if (!rig.HasFile(c.kept)) rig.File(c.kept) = ToBytes("mine");
    const auto before = rig.disks.volumes[0].files;
    EXPECT_FALSE(rig.Shell(rig.image));
    EXPECT_EQ(rig.Said(), c.said);
    EXPECT_EQ(rig.disks.volumes[0].files, before);
    EXPECT_THAT(seen, IsEmpty());
    EXPECT_TRUE(rig.Untouched());
    EXPECT_EQ(rig.Sequence(), "");
  }
  // The utility's own name, in any case: one file cannot be both.
  for (const char* me_file : {"fwupdlcl.EFI", "FwUpdLcl.efi"}) {
    Rig rig;
    StartMeUpdate(rig, "MEFileName="s + me_file, resources);
    EXPECT_FALSE(rig.Shell(rig.image));
    EXPECT_EQ(rig.Said(), "Error: The file "s + me_file + " is in the way of the ME update.\n");
    EXPECT_FALSE(rig.HasFile("fwupdlcl.efi"));
    EXPECT_THAT(seen, IsEmpty());
    EXPECT_EQ(rig.Sequence(), "");
  }
}

}  // namespace
