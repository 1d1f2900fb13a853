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
  rig.Call(u"SetImageHandle_Launcher", rig.ImageOnVolume(1));
  for (const std::u16string& path :
       {std::u16string(u"fs1:\\EFI\\Tools"), {u"fs1:\\"}, {u"fs1:"}, u"fs1:\\" + std::u16string(127, 'x')}) {
    rig.Call(u"SetShellCurDir", path.c_str());
  }
  const Bytes large = Noise(2 * kMiB + 1, 1);
  EXPECT_TRUE(Store(rig, u"x.bin", large));
  EXPECT_TRUE(Store(rig, u"x.bin", ToBytes("short")));
  EXPECT_TRUE(volume.files["\\efi\\tools\\x.bin"] == Patched(large, 0, ToBytes("short")));
  EXPECT_TRUE(Fetch(rig, u"x.bin") == volume.files["\\efi\\tools\\x.bin"]);
  EXPECT_FALSE(Fetch(rig, u"absent"));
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

TEST(Log, RenamingNeverLosesTheOldFile) {
  for (const auto& [name, can_write] : {std::pair{"new.txt", true}, {"missing\\new.txt", false}, {"pemrox.LOG", false}}) {
    Rig rig;
    rig.File("pemrox.log") = ToBytes("precious");
    rig.File("new.txt") = ToBytes("a much longer, older file");
    rig.Start(std::string("[Log_file]\nFlag=1\nFileName=") + name);
    EXPECT_EQ(rig.HasFile("pemrox.log"), !can_write);
    EXPECT_EQ(ToText(rig.File(can_write ? "new.txt" : "pemrox.log")), "precious");
  }
}

}  // namespace
