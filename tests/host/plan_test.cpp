// Which blocks an update writes. Every case runs on both roads; builders.h has the map of the small flash.
#include "tests/host/test.h"

namespace {

struct Case {
  const char* name;
  std::string ini;
  std::string_view blocks;  // kNothingWritten: the update is refused.
  Arrange arrange = {};
  Change change = {};
  const char* said = nullptr;  // For a refusal before 1Bh: the console's whole output, on both roads.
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
    if (c.blocks == kNothingWritten) {
      EXPECT_THAT(rig.CallsOf(0x15), IsEmpty());
    }
    if (c.said != nullptr) {
      EXPECT_EQ(rig.Said(), c.said);
      EXPECT_THAT(rig.CallsOf(0x1B), IsEmpty());
    }
  }
}

Arrange Private(UINT32 offset, UINT32 size) {
  return [=](Rig& rig) { rig.config.private_map = {{0, offset, size}}; };
}

const std::string kOpenNv = "[SecurityFlashFactoryUpdate]\nUpdateNvStorage=1\nUpdateFactoryCopy=1\n";
const Arrange kNvOpened = Opening({6, 0x16});

// NV storage that ends inside block 11.
const sim::Area kNvStorage = {6, 10 * kBlock, kBlock + 0x800};

// A protected range beside the internal map's areas, which the firmware takes writes into as the settings
// open them.
Arrange ProtectedBeside(sim::Area protection, sim::List<sim::Area, 4> internal = {kNvStorage}) {
  return [=](Rig& r) {
    r.config.protection_map = {protection};
    r.config.internal_map = internal;
    Opening({6, 0x16})(r);
  };
}

TEST(Plan, ProtectedAreas) {
  const Arrange allow_alp = [](Rig& r) { r.config.policy |= 0x80, r.config.allow_alp = 1; };
  const Case cases[] = {
      {"default", "", kWholeUpdate},
      {"no Secure Boot", "", kWholeUpdate, [](Rig& r) { r.board.variables.clear(); }},
      {"one type forced", "[ForceFlash]\nVariable=1", "WWWWWWWWWW..WW.W", Opening({2})},
      {"all forced", "[ForceFlash]\nALL=1", "WWWWWWWWWW..WW.W", Opening({2, 0x16})},
      {"a switch of 2 is off", "", kWholeUpdate, {}, [](auto& s) { s.all = s.FlashArea[2] = s.UpdateNvStorage = 2; }},
      {"ALP, allowed", "[ForceFlash]\nALP=1", "WWWWWWWWWW..WWWW", Opening({0, 2, 0x16}, allow_alp)},
      {"ALP without the extended flag", "[ForceFlash]\nALP=1", kWholeUpdate, [](Rig& r) { r.config.allow_alp = 1; }},
      {"NV storage and factory copy", kOpenNv, "WWWWWWWWW.WWWW.W", kNvOpened},
      {"a factory-copy switch of 2 is off", "", kWholeUpdate, kNvOpened, [](auto& s) { s.UpdateFactoryCopy = 2; }},
      {"the filter wins", "[ForceFlash]\nALL=1\nVariable=1\nType#16=1\n" + kOpenNv, kWholeUpdate,
       [](Rig& r) { SetFilter(r, {}); }},
      // A block that holds a byte of a range is kept whole.
      {"a range that reaches one byte into a block", "", "W..WWWWWW...WWWW", Private(kBlock + 1, kBlock)},
      {"one from a block's first byte to its last", "", "W.WWWWWWW...WWWW", Private(kBlock, kBlock)},
      {"one from the last byte of the block before", "", "..WWWWWWW...WWWW", Private(kBlock - 1, kBlock + 1)},
      {"NV storage under Secure Boot, from inside a block", "", "WWWWWWWWW..WWW.W",
       [](Rig& r) {
         r.config.protection_map = {};
         r.config.internal_map = {{6, 9 * kBlock + 0x800, kBlock}};
       }},
      // What a switch opens is written, but for a block that holds a byte of another range.
      {"a protected range inside opened NV storage", kOpenNv, "WWWWWWWWWWWWWW.W",
       ProtectedBeside({2, 10 * kBlock + 0x800, kBlock})},
      {"one that reaches a byte past it", kOpenNv, "WWWWWWWWWWW.WW.W", ProtectedBeside({2, 10 * kBlock + 0x800, kBlock + 1})},
      {"one that the factory copy opens the rest of", kOpenNv, "WWWWWWWWWWWWWW.W",
       ProtectedBeside({2, 10 * kBlock, 2 * kBlock}, {kNvStorage, {0x16, 11 * kBlock + 0x800, 0x800}})},
      {"or does not", "[SecurityFlashFactoryUpdate]\nUpdateNvStorage=1\n", "WWWWWWWWWWW.WW.W",
       ProtectedBeside({2, 10 * kBlock, 2 * kBlock}, {kNvStorage, {0x16, 11 * kBlock + 0x800, 0x800}})},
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
  const auto only_bios = [](Rig& r) { r.config.regions = {{1, 8 * kBlock, 8 * kBlock}}; };
  const auto platform_data_at = [](UINT32 block) {
    return [=](Rig& r) { r.config.regions.items[2] = {4, block * kBlock, kBlock}; };
  };
  const char* none = "Error: The flash has none of the selected regions.\n";
  const Case cases[] = {
      {"BIOS", "[Region]\nBIOS=1", "........W...WW.W"},
      {"ME and descriptor", "[Region]\nME=1\nDESC=1", "W...WWWW........"},
      {"GbE and platform data", "[Region]\nGbE=1\nPlatform_Data=1", ".WWW............"},
      {"NV storage is opened beside them", "[Region]\nGbE=1\n" + kOpenNv, ".W........WW....", kNvOpened},
      {"one of two is missing", "[Region]\nBIOS=1\nME=1", "........W...WW.W", only_bios},
      {"the only one is missing",
       "[Region]\nME=1",
       kNothingWritten,
       only_bios,
       {},
       "Error: The flash has none of the selected regions.\n"},
      {"the only one lies past the flash's end", "[Region]\nPlatform_Data=1", kNothingWritten, platform_data_at(16), {}, none},
      {"or in its top block", "[Region]\nPlatform_Data=1", "...............W", platform_data_at(15)},
      {"a byte of 2 compares the layouts instead", "", kWholeUpdate, {}, [](auto& s) { s.ME = 2; }},
      {"or is missing", "", kNothingWritten, only_bios, [](auto& s) { s.ME = 2; }},
      {"or lies past the flash's end", "", kNothingWritten, platform_data_at(16), [](auto& s) { s.PlatformData = 2; }, none},
  };
  for (const Case& c : cases) Check(c);
}

// What the log shows of a full image's regions: the shell road plans them once more after 17h, the secure
// road only with it.
TEST(Plan, TheShellRoadLogsAFullImagesRegionPlanTwice) {
  const Change me_compared = [](auto& s) { s.ME = 2; };
  for (const Change& change : {Change{}, me_compared}) {
    for (const bool shell : {false, true}) {
      SCOPED_TRACE(std::string(change ? "a byte of 2" : "a byte of 1") + (shell ? ", shell road" : ", secure road"));
      Rig rig;
      rig.Start(kLogEverything + (change ? "" : "[Region]\nBIOS=1"));
      rig.Switch(change);
      rig.Forget();
      EXPECT_TRUE(shell ? rig.Shell(rig.image) : rig.Secure(rig.image));
      const std::string log = rig.Log();
      const std::string plan = "===> SetReservedTbl_17h";
      UINTN plans = 0;
      for (UINTN at = log.find(plan); at != std::string::npos; at = log.find(plan, at + 1)) ++plans;
      EXPECT_EQ(plans, shell ? 2 : 1);
      EXPECT_EQ(log.find("<=== FuncUlvis_17h\n===> SetReservedTbl_17h") != std::string::npos, shell);
    }
  }
}

// A byte of 1 writes the selected regions of a full image over the flash's regions, block by block.
TEST(Plan, AFullImageWithRegionsKeepsToTheirBlocksAndTheFirmwaresWord) {
  const Arrange blocks_of_8k = [](Rig& r) { r.config.blocks = {{2 * kBlock, 8}}; };
  const Arrange me_locked = [](Rig& r) { r.config.regions.items[3].access = 0; };
  const char* off_bounds = "Error: The region does not lie on flash block bounds.\n";
  const char* locked = "Error: The firmware does not allow the ME region to be written.\n";
  const Case cases[] = {
      {"regions on the bounds of larger blocks", "[Region]\nME=1\nPlatform_Data=1", "..WWWWWW........", blocks_of_8k},
      {"GbE shares its block with the descriptor", "[Region]\nGbE=1", kNothingWritten, blocks_of_8k, {}, off_bounds},
      {"and so does the descriptor", "[Region]\nME=1\nDESC=1", kNothingWritten, blocks_of_8k, {}, off_bounds},
      {"a region that the flash lacks is skipped", "[Region]\nME=1\nGbE=1", "....WWWW........",
       [](Rig& r) {
         r.config.blocks = {{2 * kBlock, 8}};
         r.config.regions = {{2, 4 * kBlock, 4 * kBlock}};
       }},
      {"a locked region", "[Region]\nME=1", kNothingWritten, me_locked, {}, locked},
      {"beside another", "[Region]\nBIOS=1\nME=1", kNothingWritten, me_locked, {}, locked},
      {"with a byte of 3", "[Region]\nBIOS=1", kNothingWritten, me_locked, [](auto& s) { s.ME = 3; }, locked},
      {"a locked region that is not selected", "[Region]\nGbE=1", ".W..............", me_locked},
      {"a byte of 2 alone refuses it too", "", kNothingWritten, me_locked, [](auto& s) { s.ME = 2; }, ""},
      {"but not one that is not selected", "", kWholeUpdate, [](Rig& r) { r.config.regions.items[1].access = 0; },
       [](auto& s) { s.ME = 2; }},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Plan, AFullImageWithRegionsNeedsTheirLayout) {
  // The new ME is smaller, and the BIOS starts earlier.
  const Arrange moved = [](Rig& r) {
    r.config.image_regions = r.config.regions;
    r.config.image_regions.items[3].size = 3 * kBlock;
    r.config.image_regions.items[4] = {1, 7 * kBlock, 9 * kBlock};
  };
  const Arrange no_gbe_in_image = [](Rig& r) {
    r.config.image_regions = {
        {0, 0, kBlock}, {4, 2 * kBlock, 2 * kBlock}, {2, 4 * kBlock, 4 * kBlock}, {1, 8 * kBlock, 8 * kBlock}};
  };
  const char* bios_moved = "Error: The BIOS region lies elsewhere in the image.\n";
  const Case cases[] = {
      {"ME", "[Region]\nME=1", kNothingWritten, moved, {}, "Error: The ME region lies elsewhere in the image.\n"},
      {"BIOS", "[Region]\nBIOS=1\nGbE=1", kNothingWritten, moved, {}, bios_moved},
      {"a region that stayed", "[Region]\nGbE=1\nPlatform_Data=1", ".WWW............", moved},
      {"one of its size elsewhere",
       "[Region]\nGbE=1",
       kNothingWritten,
       [](Rig& r) {
         r.config.image_regions = r.config.regions;
         r.config.image_regions.items[1].offset = 3 * kBlock;
       },
       {},
       "Error: The GBE region lies elsewhere in the image.\n"},
      {"one that the image lacks", "[Region]\nGbE=1", ".W..............", no_gbe_in_image},
      {"the descriptor describes every region", "[Region]\nDESC=1", kNothingWritten, moved, {}, bios_moved},
      {"even one that the image lacks",
       "[Region]\nDESC=1",
       kNothingWritten,
       no_gbe_in_image,
       {},
       "Error: The GBE region lies elsewhere in the image.\n"},
      {"a byte of 2 refuses it too", "", kNothingWritten, moved, [](auto& s) { s.ME = 2; }, ""},
  };
  for (const Case& c : cases) Check(c);
}

// A full image goes to the regions that the firmware's filter left. A region image goes where the settings
// send it, or nowhere.
TEST(Plan, TheFilterMayNarrowARegionSelectionButNotMoveARegionImage) {
  const auto only = [](UINT8 regions) { return [=](Rig& r) { SetFilter(r, {0, 0, regions}); }; };
  const Arrange only_me = only(4);
  const char* narrowed = "Error: The platform allows only some of the selected regions.\n";
  const auto region_image = [](UINT32 first_block, UINT32 size) {
    return [=](Rig& rig) {
      const Bytes region = Image(size, 5);
      rig.image = Patched(rig.old, first_block * kBlock, region);
      return region;
    };
  };
  Check({"a full image", "[Region]\nBIOS=1\nME=1", "....WWWW........", only_me});
  Check({"a selection that the front end took back", "[Region]\nBIOS=1", kWholeUpdate, {}, [](auto& s) { s.Bios = 0; }});
  Check({"and none left",
         "[Region]\nBIOS=1",
         kNothingWritten,
         only_me,
         {},
         "Error: The platform allows none of the selected regions.\n"});
  const struct {
    Case c;
    UINT32 first_block, size;
  } cases[] = {
      {{"a descriptor that would go to ME", "[Region]\nME=1\nDESC=1", kNothingWritten, only_me, {}, narrowed}, 0, kBlock},
      {{"with ME taken away", "[Region]\nME=1\nDESC=1", "W...............", only(0x1B)}, 0, kBlock},
      {{"an ME image, with BIOS taken away", "[Region]\nBIOS=1\nME=1", "....WWWW........", only_me}, 4, 4 * kBlock},
      {{"a BIOS image, with GbE taken away", "[Region]\nBIOS=1\nGbE=1", "........W...WW.W", only(1)}, 8, 8 * kBlock},
      {{"a GbE image, which would go to DESC", "[Region]\nGbE=1\nDESC=1", kNothingWritten, only(0x1D), {}, narrowed}, 1, kBlock},
      {{"nothing taken away", "[Region]\nME=1\nDESC=1", "W...............", only(0xFF)}, 0, kBlock},
  };
  for (const auto& entry : cases) Check(entry.c, region_image(entry.first_block, entry.size));
}

TEST(Plan, ARegionImageOpensItsRegionAndNoOther) {
  const struct {
    Case c;
    UINT32 first_block, size;
  } cases[] = {
      {{"BIOS, with ME selected too", "[Region]\nBIOS=1\nME=1", "........W...WW.W"}, 8, 8 * kBlock},
      {{"platform data, with DESC too", "[Region]\nDESC=1\nPlatform_Data=1", "..WW............"}, 2, 2 * kBlock},
      {{"GbE comes before DESC", "[Region]\nDESC=1\nGbE=1", ".W.............."}, 1, kBlock},
      {{"a region of the image's size comes before ME", "[Region]\nME=1\nDESC=1", "W..............."}, 0, kBlock},
      {{"after it too", "[Region]\nME=1\nPlatform_Data=1", "..WW............"}, 2, 2 * kBlock},
      {{"a smaller ME image", "[Region]\nME=1", "....WWWW........"}, 4, kBlock + 100},
      {{"only when no region has its size", "[Region]\nME=1\nDESC=1", "....WWWW........"}, 4, 2 * kBlock},
      {{"a locked region",
        "[Region]\nME=1",
        kNothingWritten,
        [](Rig& r) { r.config.regions.items[3].access = 0; },
        {},
        "Error: The firmware does not allow the ME region to be written.\n"},
       4,
       4 * kBlock},
      {{"NV storage is not supplied", "[Region]\nME=1\n" + kOpenNv, "....WWWW........"}, 4, 4 * kBlock},
      {{"BIOS insists on its size", "[Region]\nBIOS=1\nME=1", kNothingWritten}, 4, 4 * kBlock},
      {{"but for a byte of 2", "[Region]\nME=1", "....WWWW........", {}, [](auto& s) { s.Bios = 2; }}, 4, 4 * kBlock},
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
  Check({"larger, without", "", kNothingWritten}, [](Rig& r) { return r.image + Bytes(100); });
  Check({"larger than the buffer", "[Region]\nME=1", kNothingWritten}, [&](Rig& r) { return Patched(large, 0, r.image); });
  Check({"no version table", "", kNothingWritten}, [](Rig&) { return Noise(64 * kKiB, 2); });
  Check({"nor in a region image", "[Region]\nME=1", kNothingWritten}, [](Rig&) { return Noise(kBlock, 2); });
  Check({"nor after an update that laid out a full image", "[Region]\nME=1", kNothingWritten}, [](Rig& r) {
    EXPECT_TRUE(r.Secure(r.image));
    r.flash = r.old;
    EXPECT_TRUE(r.Init());
    r.Settings("[Region]\nME=1");
    r.Forget();
    return Noise(kBlock, 2);
  });
  Check({"an EC part larger than its buffer", "", kNothingWritten, {}, [](auto& s) { s.UpdateEcWithBios = 1; }},
        [](Rig& r) { return Bytes(4 * kMiB) + r.image; });

  {
    // A full image as large as the buffer fits it.
    sim::Config largest = SmallFlash();
    largest.flash_size = 16 * kMiB;
    largest.blocks = {{kMiB, 16}};
    Rig rig(largest);
    rig.Start();
    EXPECT_TRUE(rig.Secure(rig.image));
    // The first erase block holds the protected ranges.
    EXPECT_EQ(rig.Blocks(), ".WWWWWWWWWWWWWWW");
  }
  {
    // No region takes an empty image, ME neither.
    Rig empty;
    empty.Start("[Region]\nME=1");
    EXPECT_FALSE(empty.Secure({}));
    EXPECT_EQ(empty.Said(), "Error: Image size 0x0 fits neither the flash (0x10000) nor a region.\n"
                            "Error - region size not match with current\n");
  }
  sim::Config huge = SmallFlash();
  huge.flash_size = 32 * kMiB;
  huge.blocks = {{8 * kMiB, 4}};
  Rig rig(huge);
  rig.Start("[Region]\nME=1");
  EXPECT_FALSE(rig.Secure(Image(kBlock, 5)));
  EXPECT_EQ(rig.Said(), "Error: The flash size is not supported.\n");
}

// With a region selected as without: a full image is what is left of the input after the EC part.
TEST(Plan, AnInputLargerThanTheFlashIsNoFullImage) {
  const Bytes ec = Noise(128 * kKiB, 3);
  const struct {
    const char* name;
    std::string ini;
    bool ec_first;
    Bytes front;
    std::string_view blocks;
    const char* said_by_shell;
  } cases[] = {
      {"a header in front", "[Region]\nBIOS=1", false, Bytes(0x100), kNothingWritten,
       "Error: Size not match!\nImage Size = 0x10100, ROM Size = 0x10000\n"},
      {"all five regions", "[Region]\nBIOS=1\nGbE=1\nME=1\nDESC=1\nPlatform_Data=1", false, Bytes(0x100), kNothingWritten,
       "Error: Size not match!\nImage Size = 0x10100, ROM Size = 0x10000\n"},
      {"an EC part in front", "[Region]\nBIOS=1", true, ec, "........W...WW.W", ""},
      {"and with ME alone", "[Region]\nME=1", true, ec, "....WWWW........", ""},
  };
  for (const auto& c : cases) {
    for (const bool shell : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shell ? ", shell road" : ", secure road"));
      Rig rig;
      rig.Start(c.ini);
      rig.Switch([&](auto& s) { s.UpdateEcWithBios = c.ec_first; });
      const Bytes file = c.front + rig.image;
      EXPECT_EQ(shell ? rig.Shell(file) : rig.Secure(file), c.blocks != kNothingWritten);
      EXPECT_EQ(rig.Blocks(), c.blocks);
      EXPECT_EQ(EcReceived(rig) == ec, c.ec_first && c.blocks != kNothingWritten);
      if (c.blocks != kNothingWritten) continue;
      EXPECT_EQ(rig.Said(),
                shell ? c.said_by_shell : "Error: Image size 0x10100 fits neither the flash (0x10000) nor a region.\n");
      EXPECT_THAT(rig.CallsOf(0x1B), IsEmpty());
      EXPECT_THAT(rig.CallsOf(0x15), IsEmpty());
    }
  }
}

TEST(Plan, APartialUpdateStaysInsideItsSourceTheFlashAndTheOpenBlocks) {
  const auto partial = [](const char* name, std::string_view blocks, UINT32 from, UINT32 count, UINT32 to,
                          const Arrange& arrange = {}) {
    Check({name, "", blocks, arrange, Partial(from * kBlock, count * kBlock, kBase + to * kBlock)}, [=](Rig& rig) {
      return std::exchange(rig.image, Patched(rig.old, to * kBlock, Part(rig.image, from * kBlock, count * kBlock)));
    });
  };
  partial("from an offset", "..WWW...........", 5, 3, 2);
  partial("up to the flash's end", "...............W", 0, 1, 15);
  partial("past the flash's end", kNothingWritten, 0, 2, 15);
  partial("past the source's end", kNothingWritten, 15, 2, 0);
  partial("an offset that wraps", kNothingWritten, 0xFFFFF, 2, 0);
  partial("into a reserved block", kNothingWritten, 0, 2, 8);
  partial("into one that holds a private range further on", kNothingWritten, 0, 1, 2, Private(2 * kBlock + 0x800, 0x100));
  partial("beside it", ".W..............", 0, 1, 1, Private(2 * kBlock + 0x800, 0x100));
}

// On a flash of 64 KiB blocks, one of which holds a protected range 4 KiB into it.
TEST(Plan, ASecurePartialRangeMayEndInsideABlockThatHoldsNoReservedByte) {
  constexpr UINT32 kLarge = 64 * kKiB;
  const struct {
    UINT32 offset;
    bool writes;
  } cases[] = {{5 * kLarge + 0x800, true}, {6 * kLarge + 0x800, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    sim::Config config = SmallFlash(kLarge);
    config.protection_map = {{2, 7 * kLarge + 4 * kKiB, 4 * kKiB}};
    Rig rig(config);
    rig.Start();
    rig.Switch(Partial(c.offset, kLarge, 0 - config.flash_size + c.offset));
    EXPECT_EQ(rig.Secure(rig.image), c.writes);
    EXPECT_TRUE(rig.flash == (c.writes ? Patched(rig.old, c.offset, Part(rig.image, c.offset, kLarge)) : rig.old));
    EXPECT_EQ(rig.Said(), c.writes ? "" : "Error: The update range touches a protected block.\n");
  }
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
