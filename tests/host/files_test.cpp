#include "tests/host/test.h"

namespace {

bool Store(Rig& rig, const CHAR16* name, const Bytes& content) {
  return rig.Call<bool>(u"BufferToFile", name, static_cast<const void*>(content.data()), static_cast<UINT32>(content.size()));
}

std::optional<Bytes> Fetch(Rig& rig, const CHAR16* name) {
  void* data = nullptr;
  UINT32 size = 0;
  if (!rig.Call<bool>(u"LoadFileToBuffer", name, &data, &size)) return std::nullopt;
  const Bytes content = ToBytes(ToText(ViewOf(data, size)));
  rig.memory.Free(data);
  return content;
}

TEST(Files, LieInTheFrontEndsDirectoryOnItsVolume) {
  Rig rig;
  sim::Volume& volume = rig.disks.volumes.emplace_back();
  volume.directories = {"\\efi\\tools"};
  rig.Load();
  // Opens the first volume, which the front end's handle then replaces.
  EXPECT_FALSE(Fetch(rig, u"absent"));
  rig.Call(u"SetImageHandle_Launcher", rig.ImageOnVolume(1));
  rig.Call(u"SetShellCurDir", u"fs1:\\EFI\\Tools\\");
  rig.Call(u"SetShellCurDir", u"fs1:");
  const Bytes large = Noise(2 * kMiB + 1, 1);
  EXPECT_TRUE(Store(rig, u"x.bin", large));
  EXPECT_TRUE(Store(rig, u"x.bin", ToBytes("short")));
  EXPECT_TRUE(volume.files["\\efi\\tools\\x.bin"] == Patched(large, 0, ToBytes("short")));
  EXPECT_TRUE(Fetch(rig, u"x.bin") == volume.files["\\efi\\tools\\x.bin"]);
  EXPECT_FALSE(Fetch(rig, u"absent"));
  EXPECT_FALSE(rig.HasFile("x.bin"));
}

// Each case sets these directories in turn, then reads the flash back into the file.
TEST(Files, GoWhereTheFrontEndSaidOrNowhere) {
  const std::u16string longest = u"fs1:\\" + std::u16string(126, 'd');
  const std::string name(500, 'n');
  const struct {
    std::vector<std::u16string> directories;
    std::string file;
    std::string lands_in;  // Nothing when empty.
  } cases[] = {
      {{u"fs1:\\EFI\\Tools", u"fs1:\\"}, "saved.fd", "\\saved.fd"},
      {{u"fs1:\\EFI\\Tools", longest + u"d"}, "saved.fd", ""},
      {{longest + u"d", u"fs1:\\EFI\\Tools"}, "saved.fd", "\\efi\\tools\\saved.fd"},
      {{longest}, "saved.fd", "\\" + std::string(126, 'd') + "\\saved.fd"},
      // Cut to fit, the path would name the file that stands for the user's.
      {{u"fs1:\\EFI\\Tools"}, name + ".fd", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    sim::Volume& volume = rig.disks.volumes.emplace_back();
    volume.directories = {"\\efi\\tools", "\\" + std::string(126, 'd')};
    for (const std::string& path : std::vector<std::string>{"\\saved.fd", "\\efi\\tools\\saved.fd", "\\efi\\tools\\" + name}) {
      rig.File(path.substr(1)) = volume.files[path] = ToBytes("older");
    }
    rig.Start();
    rig.Call(u"SetImageHandle_Launcher", rig.ImageOnVolume(1));
    for (const std::u16string& directory : c.directories) rig.Call(u"SetShellCurDir", directory.c_str());
    const auto kept = volume.files;
    rig.Call(u"SetCommand_g");
    const std::u16string file(c.file.begin(), c.file.end());
    EXPECT_TRUE(rig.Call<bool>(u"FuncCommand_query", file.c_str()));
    if (c.lands_in.empty()) {
      // The console cuts a long line.
      EXPECT_THAT(rig.Said(), HasSubstr(("Error: command -g fail.\nsave to file (" + c.file + ") fail\n").substr(0, 200)));
      EXPECT_TRUE(volume.files == kept);
    } else {
      EXPECT_TRUE(volume.files[c.lands_in] == rig.flash);
      EXPECT_EQ(volume.files.size(), kept.size() + (kept.contains(c.lands_in) ? 0 : 1));
    }
    EXPECT_EQ(ToText(rig.File("saved.fd")), "older");
  }
}

TEST(Files, EveryFailedOrShortOperationIsAFailure) {
  const Bytes content = ToBytes("0123456789");
  for (const bool halves : {false, true}) {
    // The volume, open, write and flush; then open, three for the size, and read.
    for (UINT64 failing = 0; failing <= 9; ++failing) {
      Rig rig;
      rig.Load();
      rig.disks.operations.failing = failing;
      rig.disks.fails_by_halves = halves;
      EXPECT_EQ(Store(rig, u"f", content), failing >= 4);
      EXPECT_TRUE(failing < 4 || Fetch(rig, u"f").has_value() == (failing == 9)) << failing;
    }
  }
}

TEST(Log, WritesWhatItsLevelAsksFor) {
  for (const int level : {0, 2, 9}) {
    Rig rig;
    rig.File("my_1.00.27.log") = ToBytes("from an earlier run");
    rig.Launch("[Log_file]\nFlag=1\nFileName=my.trace.txt\nLevel=" + std::to_string(level));
    const std::string log = ToText(rig.File("my_1.00.27.log"));
    EXPECT_THAT(log, StartsWith("DbgLog |level| (" + std::to_string(std::min(level, 4)) + ")\r\n"));
    EXPECT_EQ(log.find("===> Ulvis 1Ah [10:15:30] \n<=== Ulvis 1Ah\n") != log.npos, level >= 2);
    EXPECT_EQ(log.find("            +-------+\r\nSecure Boot |Support|\r\n            +-------+\r\n") != log.npos, level >= 4);
  }
}

TEST(Log, ShowsSwitchesPlanAndResults) {
  Rig rig;
  rig.image = Patched(rig.image, kBlock, Part(rig.old, kBlock, kBlock));
  rig.Launch(kLogEverything + "[Region]\nBIOS=1\nGbE=1");
  EXPECT_THAT(rig.Log(), HasSubstr("\r\n                         VendorID         0x6a15\r\n"));
  EXPECT_THAT(rig.Log(), HasSubstr("===== Rom Table ===== \n[      0 ] ffff0000:  (  4K )     R.RRRRRR - .RRR..R.\n\n"));
  EXPECT_THAT(rig.Log(), HasSubstr("   Fh    f    \r\n  10h    g    \r\n"));
  EXPECT_THAT(rig.Log(),
              HasSubstr("[      0 ] ffff0000:              .S...... - V...VV.V    ........ - .22m..n.    DGPPMMMM - BBBBBBBB\r\n"
                        "[     10 ] fffff000:              .        -"));
  EXPECT_THAT(rig.Log(), HasSubstr("0000:  00 00 00 00 00 00 10 00-00 01 03 00 10 00 00 00     ................\r\n"));
}

TEST(Log, OnlyThisRunsLogMovesAndNeverOverAFile) {
  const struct {
    std::string name;
    bool moves;
  } cases[] = {
      {"second.txt", true},
      {"notes.txt", false},
      {"missing\\second.txt", false},
      {"FIRST.TXT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.File("notes_1.00.27.log") = ToBytes("my notes");
    rig.Start("[Log_file]\nFlag=1\nFileName=first.txt");
    const Bytes log = rig.File("first_1.00.27.log");
    rig.Settings("[Log_file]\nFlag=1\nFileName=" + c.name);
    EXPECT_THAT(ToText(rig.File("notes_1.00.27.log")), StartsWith("my notes"));
    EXPECT_EQ(rig.HasFile("first_1.00.27.log"), !c.moves);
    EXPECT_THAT(ToText(rig.File(c.moves ? "second_1.00.27.log" : "first_1.00.27.log")), StartsWith(ToText(log)));
  }
}

TEST(Log, AFileOfTheOldNameThatThisRunDidNotWriteStays) {
  Rig rig;
  rig.File("pemrox.log") = ToBytes("precious");
  rig.Start("[Log_file]\nFlag=1\nFileName=new.txt");
  EXPECT_EQ(ToText(rig.File("pemrox.log")), "precious");
  EXPECT_FALSE(rig.HasFile("new.txt"));
  EXPECT_THAT(ToText(rig.File("new_1.00.27.log")), StartsWith("DbgLog |level| (0)\r\n"));
}

}  // namespace
