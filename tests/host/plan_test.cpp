// Which blocks an update writes. Every case runs on both roads; builders.h has the map of the small flash.
#include "tests/host/test.h"

namespace {

struct Case {
  const char* name;
  std::string ini;
  std::string_view blocks;  // kNothingWritten: the update is refused.
  Arrange arrange = {};
  Change change = {};
};

// `input` gives the file, and may replace rig.image with what the flash should get.
void Check(
    const Case& c, const std::function<Bytes(Rig&)>& input = [](Rig& rig) { return rig.image; }) {
  for (const bool shell : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (shell ? ", shell road" : ", secure road"));
    Rig rig;
    if (c.arrange) c.arrange(rig);
    rig.Start(c.ini);
    rig.Switch(c.change);
    const Bytes file = input(rig);
    EXPECT_EQ(shell ? rig.Shell(file) : rig.Secure(file), c.blocks != kNothingWritten);
    EXPECT_EQ(rig.Blocks(), c.blocks);
  }
}

Arrange Private(UINT32 offset, UINT32 size) {
  return [=](Rig& rig) { rig.config.private_map = {{0, offset, size}}; };
}

const std::string kOpenNv = "[SecurityFlashFactoryUpdate]\nUpdateNvStorage=1\nUpdateFactoryCopy=1\n";

TEST(Plan, ProtectedAreas) {
  const Arrange allow_alp = [](Rig& r) { r.config.policy |= 0x80, r.config.allow_alp = 1; };
  const Case cases[] = {
      {"default", "", kWholeUpdate},
      {"no Secure Boot", "", "WWWWWWWWW.W.WW.W", [](Rig& r) { r.board.variables.clear(); }},
      {"one type forced", "[ForceFlash]\nVariable=1", "WWWWWWWWWW..WW.W"},
      {"all forced", "[ForceFlash]\nALL=1", "WWWWWWWWWW.WWW.W"},
      {"a switch of 2 is off", "", kWholeUpdate, {}, [](auto& s) { s.all = s.FlashArea[2] = s.UpdateNvStorage = 2; }},
      {"ALP, allowed", "[ForceFlash]\nALP=1", "WWWWWWWWWW.WWWWW", allow_alp},
      {"ALP without the extended flag", "[ForceFlash]\nALP=1", kWholeUpdate, [](Rig& r) { r.config.allow_alp = 1; }},
      {"NV storage and factory copy", kOpenNv, "WWWWWWWWW.WWWW.W"},
      {"the filter wins", "[ForceFlash]\nALL=1\nVariable=1\nType#16=1\n" + kOpenNv, kWholeUpdate,
       [](Rig& r) { SetFilter(r, {}); }},
      {"a block belongs to a range by its start", "", "WW.WWWWWW...WWWW", Private(kBlock + 1, kBlock)},
      {"an empty range", "", "WWWWWWWWW...WWWW", Private(0, 0)},
      {"a range that passes 4 GiB", "", "WWWWWWWWW...WW..", Private(14 * kBlock, kMiB)},
      {"blocks of two sizes", "", "WWWWWWWWW...WW.W",
       [](Rig& r) {
         r.config.blocks = {{4 * kBlock, 2}, {kBlock, 8}};
       }},
      {"too few blocks", "", kNothingWritten,
       [](Rig& r) {
         r.config.blocks = {{kBlock, 15}};
       }},
      {"too many blocks", "", kNothingWritten,
       [](Rig& r) {
         r.config.blocks = {{kBlock, 17}};
       }},
      {"a flash of size 0", "", kNothingWritten, [](Rig& r) { r.config.flash_size = 0, r.config.blocks = {}; }},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Plan, AFullImageWithRegions) {
  const auto me_2 = [](FUNCTIONAL_SWITCH& s) { s.ME = 2; };
  const auto only_bios = [](Rig& r) { r.config.regions = {{1, 8 * kBlock, 8 * kBlock}}; };
  const auto me_moves = [](Rig& r) { r.config.image_regions = {{2, 3 * kBlock, 5 * kBlock}}; };
  const Case cases[] = {
      {"BIOS", "[Region]\nBIOS=1", "........W...WW.W"},
      {"ME and descriptor", "[Region]\nME=1\nDESC=1", "W...WWWW........"},
      {"GbE and platform data", "[Region]\nGbE=1\nPlatform_Data=1", ".WWW............"},
      {"NV storage is opened beside them", "[Region]\nGbE=1\n" + kOpenNv, ".W........WW...."},
      {"one of two is missing", "[Region]\nBIOS=1\nME=1", "........W...WW.W", only_bios},
      {"the only one is missing", "[Region]\nME=1", kNothingWritten, only_bios},
      {"the filter leaves one", "[Region]\nBIOS=1\nME=1", "....WWWW........",
       [](Rig& r) {
         SetFilter(r, {0, 0, 4});
       }},
      {"the filter leaves none", "[Region]\nBIOS=1", kNothingWritten,
       [](Rig& r) {
         SetFilter(r, {0, 0, 4});
       }},
      {"a byte of 1 skips the comparison", "[Region]\nME=1", "....WWWW........", me_moves},
      {"a byte of 2 compares the layouts instead", "", kWholeUpdate, {}, me_2},
      {"and refuses a region that moves", "", kNothingWritten, me_moves, me_2},
      {"or is missing", "", kNothingWritten, only_bios, me_2},
      {"or is locked", "", kNothingWritten, [](Rig& r) { r.config.regions.items[3].access = 0; }, me_2},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Plan, ARegionImageOpensItsRegionAndNoOther) {
  const struct {
    Case c;
    UINT32 first_block, size;
  } cases[] = {
      {{"BIOS, with ME selected too", "[Region]\nBIOS=1\nME=1", "........W...WW.W"}, 8, 8 * kBlock},
      {{"platform data, with DESC too", "[Region]\nDESC=1\nPlatform_Data=1", "..WW............"}, 2, 2 * kBlock},
      {{"GbE comes before DESC", "[Region]\nDESC=1\nGbE=1", ".W.............."}, 1, kBlock},
      {{"a smaller ME image", "[Region]\nME=1", "....WWWW........"}, 4, kBlock + 100},
      {{"NV storage is not supplied", "[Region]\nME=1\n" + kOpenNv, "....WWWW........"}, 4, 4 * kBlock},
      {{"BIOS insists on its size", "[Region]\nBIOS=1\nME=1", kNothingWritten}, 4, 4 * kBlock},
      {{"no region of that size", "[Region]\nGbE=1", kNothingWritten}, 1, 2 * kBlock},
      {{"no region selected", "", kNothingWritten}, 8, 8 * kBlock},
      {{"off the block bounds", "[Region]\nGbE=1", kNothingWritten,
        [](Rig& r) {
          r.config.regions = {{3, 0x1800, kBlock}};
        }},
       1,
       kBlock},
      {{"past the flash's end", "[Region]\nME=1", kNothingWritten,
        [](Rig& r) {
          r.config.regions = {{2, 15 * kBlock, kMiB}};
        }},
       15,
       kBlock},
  };
  for (const auto& entry : cases) {
    Check(entry.c, [&entry](Rig& rig) {
      const Bytes region = Image(entry.size, 5);
      rig.image = Patched(Bytes(rig.flash.size(), 0xFF), entry.first_block * kBlock, region);
      return region;
    });
  }
}

TEST(Plan, SizesAndVersionTables) {
  const Bytes large = Image(16 * kMiB + 1, 2);
  Check({"larger, with a region", "[Region]\nME=1", "....WWWW........"}, [](Rig& r) { return r.image + Bytes(100); });
  Check({"larger, without", "", kNothingWritten}, [](Rig& r) { return r.image + Bytes(100); });
  Check({"larger than the buffer", "[Region]\nME=1", kNothingWritten}, [&](Rig& r) { return Patched(large, 0, r.image); });
  Check({"no version table", "", kNothingWritten}, [](Rig&) { return Noise(64 * kKiB, 2); });
  Check({"nor in a region image", "[Region]\nME=1", kNothingWritten}, [](Rig&) { return Noise(kBlock, 2); });
  Check({"an EC part larger than its buffer", "", kNothingWritten, {}, [](auto& s) { s.UpdateEcWithBios = 1; }},
        [](Rig& r) { return Bytes(4 * kMiB) + r.image; });

  sim::Config huge = SmallFlash();
  huge.flash_size = 32 * kMiB;
  huge.blocks = {{8 * kMiB, 4}};
  Rig rig(huge);
  rig.Start("[Region]\nME=1");
  EXPECT_FALSE(rig.Secure(Image(kBlock, 5)));
  EXPECT_EQ(rig.Said(), "Error: The flash size is not supported.\n");
}

TEST(Plan, APartialUpdateStaysInsideItsSourceTheFlashAndTheOpenBlocks) {
  const auto partial = [](const char* name, std::string_view blocks, UINT32 from, UINT32 count, UINT32 to) {
    Check({name, "", blocks, {}, Partial(from * kBlock, count * kBlock, kBase + to * kBlock)}, [=](Rig& rig) {
      return std::exchange(rig.image, Patched(rig.old, to * kBlock, Part(rig.image, from * kBlock, count * kBlock)));
    });
  };
  partial("from an offset", "..WWW...........", 5, 3, 2);
  partial("up to the flash's end", "...............W", 0, 1, 15);
  partial("past the flash's end", kNothingWritten, 0, 2, 15);
  partial("past the source's end", kNothingWritten, 15, 2, 0);
  partial("an offset that wraps", kNothingWritten, 0xFFFFF, 2, 0);
  partial("into a reserved block", kNothingWritten, 0, 2, 8);
}

TEST(Plan, ASecondUpdateInheritsNothingFromTheFirst) {
  Rig rig;
  rig.Start("[Region]\nGbE=1");
  ASSERT_TRUE(rig.Secure(rig.image));
  ASSERT_TRUE(rig.Init());
  EXPECT_FALSE(rig.Secure(Noise(kBlock, 7))) << "the first image's version table was still in the buffer";
  ASSERT_TRUE(rig.Init());
  rig.Settings("[Region]\nGbE=0");
  EXPECT_TRUE(rig.Secure(rig.image));
  EXPECT_EQ(rig.Blocks(), kWholeUpdate);
}

}  // namespace
