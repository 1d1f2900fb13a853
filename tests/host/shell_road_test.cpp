#include "tests/host/test.h"

namespace {

using namespace std::string_literals;

// A KVB image holds multiples of 512 KiB.
const sim::Config kKvbFlash = SmallFlash(32 * kKiB);

TEST(ShellRoad, WritesAPlainImageOnceAndNeedsANewStartForTheNext) {
  Rig rig;
  rig.Start("[FlashComplete]\nPause=1");
  rig.Switch([](auto& s) { s.Confirm = 2; });
  rig.console.keys = {u'Y', u' '};
  ASSERT_TRUE(rig.Shell(rig.image));
  EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  EXPECT_THAT(rig.Sequence(), StartsWith("48 4C 1F:5 1F:6 1A:1,0 41*6 1F:3 14 15"));
  EXPECT_THAT(rig.Sequence(), EndsWith("15 14 1A:2,1 1F:5 1F:6"));
  EXPECT_EQ(rig.Finish(), "201");

  rig.Forget();
  EXPECT_FALSE(rig.Shell(rig.old));
  EXPECT_FALSE(rig.Secure(rig.old));
  EXPECT_EQ(rig.Sequence(), "");
  ASSERT_TRUE(rig.Init());
  rig.Switch([](auto& s) { s.Confirm = 2; });
  rig.console.keys = {u'n'};
  EXPECT_FALSE(rig.Shell(rig.image));
  EXPECT_THAT(rig.Said(), EndsWith("(Y/N)\n\n                Exit by user.\n"));
}

TEST(ShellRoad, TheChecksumPassesAnImageThatSumsToZero) {
  for (const UINT8 sum : {0, 1}) {
    Rig rig;
    rig.config.policy |= 0x08;
    rig.Start();
    rig.image[0] += sum - SumOfBytes(rig.image);
    EXPECT_EQ(rig.Shell(rig.image), sum == 0);
    EXPECT_EQ(rig.Blocks(), sum == 0 ? kWholeUpdate : kNothingWritten);
  }
}

TEST(ShellRoad, SwitchesOf2AreOffInEveryStep) {
  Rig rig;
  rig.Start("[Platform_Check]\nFlag=0");
  rig.Switch([](auto& s) { s.UpdateFSA = s.UpdateEc = s.UpdateEcWithPercentage = 2, s.UpdateAddress = kBase; });
  EXPECT_TRUE(rig.Shell(rig.image));
  EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  EXPECT_EQ(rig.Finish(), "201");
}

TEST(ShellRoad, NothingOfAnEarlierUpdateIsFlashed) {
  Rig rig;
  rig.Start();
  ASSERT_TRUE(rig.Secure(rig.image));
  rig.flash = rig.old;
  ASSERT_TRUE(rig.Init());
  rig.Settings("");
  rig.Switch([](auto& s) { s.FlashProtectArea = 1; });
  EXPECT_FALSE(rig.Shell(rig.image));
  EXPECT_TRUE(rig.Untouched());

  rig.Start();
  ASSERT_TRUE(rig.Shell(SecurePackage(rig.image, Noise(64 * kKiB, 3))));
  ASSERT_TRUE(rig.Init());
  rig.Forget();
  EXPECT_TRUE(rig.Shell(SecurePackage(rig.image)));
  EXPECT_THAT(rig.Sequence(), Not(HasSubstr("1F:4")));
}

TEST(ShellRoad, APackageBringsItsEcImage) {
  const Bytes ec = Noise(128 * kKiB, 3);
  for (const auto& [ini, pieces] : {std::pair{"", "0:64 1:64! "}, {"[UpdateEC]\nProgress_Bar=0", "0:128! "}}) {
    Rig rig;
    rig.Start(ini);
    EXPECT_TRUE(rig.Shell(SecurePackage(rig.image, ec)));
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
    EXPECT_EQ(EcPieces(rig), pieces);
    EXPECT_TRUE(EcReceived(rig) == ec);
    rig.config.faults = {{0x20}};
    rig.Start(ini);
    EXPECT_FALSE(rig.Shell(SecurePackage(rig.image, ec)));
  }
}

TEST(ShellRoad, AnEcPartLargerThanTheFirmwaresIsRefusedBeforeTheFlash) {
  Rig rig;  // Its EC part is 128 KiB.
  rig.Start();
  rig.Switch([](auto& s) { s.UpdateEcWithBios = 1; });
  EXPECT_FALSE(rig.Shell(Noise(256 * kKiB, 3) + rig.image));
  EXPECT_TRUE(rig.Untouched());
  EXPECT_THAT(rig.CallsOf(0x15), IsEmpty());
  EXPECT_THAT(rig.CallsOf(0x20), IsEmpty());
}

TEST(ShellRoad, AContainerMustHoldWhatItClaims) {
  Rig rig;
  const Bytes package = SecurePackage(rig.image, Bytes(64 * kKiB));
  const UINTN bios = *FindSignature(package, ViewOf("$_VELPAK_BIOSIMG"));
  for (const Bytes& file : {Part(package, 0, bios + 20), Part(package, 0, bios + 1000), Patched(package, bios + 16, Le32(5))}) {
    rig.Start();
    EXPECT_FALSE(rig.Shell(file));
  }
  EXPECT_TRUE(rig.Untouched());
  rig.Start();
  EXPECT_FALSE(rig.Shell(Part(package, 0, package.size() - 1)));
  EXPECT_EQ(rig.Said(), "Error: The file ends inside its EC image.\n");
  EXPECT_TRUE(rig.Untouched());
}

TEST(ShellRoad, AnEcOnlyUpdateLeavesTheFlashAndTheActionAlone) {
  const Bytes ec = Noise(128 * kKiB, 3);
  const std::pair<Change, const char*> cases[] = {
      {[](auto& s) { s.UpdateEc = 1; }, "48 4C 21 1F:4 20"},
      {[](auto& s) { s.UpdateEcWithPercentage = 1; }, "48 4C 21 1F:4 20*2"},
  };
  for (const auto& [change, sequence] : cases) {
    Rig rig;
    rig.Start();
    rig.Switch(change);
    EXPECT_TRUE(rig.Shell(ec));
    EXPECT_EQ(rig.Sequence(), sequence);
    EXPECT_TRUE(EcReceived(rig) == ec);
    EXPECT_EQ(rig.Finish(), "000");
    rig.config.ec_size_index = 8;
    for (const UINTN size : {100 * kKiB, 4 * kMiB}) {
      rig.Init();
      rig.Forget();
      EXPECT_FALSE(rig.Shell(Bytes(size)));
      EXPECT_EQ(rig.Sequence(), "48 4C");
    }
  }
}

TEST(ShellRoad, ThePartialUpdateChecksItsArguments) {
  const std::pair<Change, const char*> cases[] = {
      {Partial(0, kBlock, 0), "Error: Bad argument. Update Address is 0 \n"},
      {Partial(0, kBlock, kBase - kBlock), "Error: Bad argument. Update Address must higher than 0xFFFF0000\n"},
      {Partial(0x3001, 0, kBase), "Error: File offest 0x3001 is bigger than file size 0x3000\n"},
      {Partial(kBlock, 0xFFFFF000, kBase), "Error: File offest + size 0x100000000 is bigger than file size 0x3000\n"},
      {Partial(1, 0, kBase), "Error: File size msut be sector size alignment.\n"},
      {Partial(0, kBlock, kBase + 1), "Error: File size msut be sector size alignment.\n"},
      {Partial(0, 0, 0xFFFFF000), "Error: The update range is not inside the flash.\n"},
      {Partial(kBlock, 0, kBase), ""},
  };
  for (const auto& [change, said] : cases) {
    Rig rig;
    rig.Start();
    rig.Switch(change);
    const bool passes = *said == 0;
    EXPECT_EQ(rig.Shell(Bytes(kBlock) + Part(rig.image, 0, 2 * kBlock)), passes);
    EXPECT_EQ(rig.Said(), said);
    EXPECT_EQ(rig.Blocks(), passes ? "WW.............." : kNothingWritten);
    EXPECT_EQ(rig.Finish(), passes ? "202" : "000");
  }
}

TEST(Kvb, IsUnwrappedOnlyWhenBothChecksumsAreRight) {
  Rig rig(kKvbFlash);
  const Bytes good = Kvb(rig.image, true);
  const UINTN sums = good.size() - 8;
  // Over a wrong inner checksum, an outer one that is right: the inner checksum of an image that ends with
  // it.
  const Bytes wrong_inner = Part(good, 0, sums) + Le32(0);
  const Bytes outer = Part(Kvb(wrong_inner), 16 + wrong_inner.size(), 4);
  const std::pair<Bytes, const char*> refused[] = {
      {Patched(good, 8, {1}), "KVB image checksum fail!\n"}, {wrong_inner + outer, "KVB BIOS checksum fail!\n"},
      {Part(good, 0, 4), "KVB image checksum fail!\n"},      {Part(good, 0, 21), "KVB image checksum fail!\n"},
      {Part(good, 0, 63), "KVB image checksum fail!\n"},
  };
  for (const auto& [file, said] : refused) {
    rig.Start();
    EXPECT_FALSE(rig.Shell(file));
    EXPECT_EQ(rig.Said(), said);
    EXPECT_EQ(rig.Sequence(), "");
  }
  EXPECT_EQ(Part(Kvb(ToBytes("abc")), 19, 4), Le32(0xCADBBE3D));
  for (const Bytes& file : {good, Kvb(rig.image) + Bytes(999)}) {
    rig.flash = rig.old;
    rig.Start();
    EXPECT_TRUE(rig.Shell(file));
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  }
}

TEST(Kvb, AnEcPartIsSplitOffFromWhereTheImageStarts) {
  for (const bool region : {false, true}) {
    Rig rig(SmallFlash(region ? 128 * kKiB : 32 * kKiB));
    rig.config.ec_size_index = 3;
    rig.Start(region ? "[Region]\nBIOS=1" : "");
    rig.Switch([](auto& s) { s.UpdateEcWithBiosAndPercentage = 1; });
    const Bytes ec = Noise(512 * kKiB, 3);
    EXPECT_TRUE(rig.Shell(Kvb(ec + Part(rig.image, region ? kMiB : 0, kMiB), true)));
    EXPECT_EQ(rig.Blocks(), region ? "........W...WW.W" : kWholeUpdate);
    EXPECT_TRUE(EcReceived(rig) == ec);
  }
}

// Each block is judged at the bytes it replaces: from the flash's first byte for a full image, from its region
// for the image of a region. A block that touches a reserved block stays out, unless a switch opened it, and a
// run that sends none succeeds. The open blocks beside one that stays out must hold their bytes already.
TEST(Pfat, SendsEachBlockThatReplacesNoReservedBlock) {
  const Bytes image = Image(64 * kKiB, 2);
  const Bytes old = Rig().old;
  const Bytes gbe = Patched(Part(image, kBlock, kBlock), 0x100, VersionTable("2.00", "Kestrel"));
  // What blocks of 16 KiB leave out holds the flash's bytes: the BIOS region, or its last four blocks.
  const Bytes bios_kept = Patched(image, 8 * kBlock, Part(old, 8 * kBlock, 8 * kBlock));
  const Bytes end_kept = Patched(image, 12 * kBlock, Part(old, 12 * kBlock, 4 * kBlock));
  const Change all_but_private = [](auto& s) { s.all = s.UpdateNvStorage = 1; };
  const char* refused = "Error: A PFAT block that touches a protected block holds new bytes.\n"
                        "Build the image so that it holds the flash's bytes beside each protected block.\n";
  const struct {
    std::string ini;
    Bytes file;
    std::string blocks;
    std::string calls;  // From the write notice on.
    Change change = {};
    Bytes wanted = {};
    const char* said = "PFAT updating    100 % ";
    bool reads_fail = false;  // A flash that cannot be read is not known to hold the bytes.
  } cases[] = {
      {"", Pfat(image, 4 * kBlock), std::string(kNothingWritten), "1A:1,0 41 14", {}, {}, refused},
      {"", Pfat(bios_kept, 4 * kBlock), "WWWWWWWW........", "1A:1,0 41 14*4 41 42 41*2 42 41 1A:2,1", {}, bios_kept},
      {"", Pfat(bios_kept, 4 * kBlock), std::string(kNothingWritten), "1A:1,0 41 14*6", {}, bios_kept, refused, true},
      {"", Pfat(image, 4 * kBlock), std::string(kNothingWritten), "1A:1,0 41 14", all_but_private, {}, refused},
      {"", Pfat(end_kept, 4 * kBlock), "WWWWWWWWWWWW....", "1A:1,0 41 14*3 41 42 41*2 42 41*2 42 41 1A:2,1", all_but_private,
       end_kept},
      {"[Region]\nBIOS=1", Pfat(image, kBlock), "........W...WW.W", "1A:1,0 41" + Repeat("*2 42 41", 4) + " 1A:2,1"},
      {"[Region]\nBIOS=1", Pfat(image, 4 * kBlock), std::string(kNothingWritten), "1A:1,0 41 14", {}, {}, refused},
      {"[Region]\nBIOS=1", Pfat(bios_kept, 4 * kBlock), std::string(kNothingWritten), "1A:1,0 41 14*4 1A:2,1"},
      {"[Region]\nBIOS=1", Pfat(Part(image, 8 * kBlock, 8 * kBlock), kBlock, 8 * kBlock), "........W...WW.W",
       "1A:1,0 41" + Repeat("*2 42 41", 4) + " 1A:2,1"},
      {"[Region]\nGbE=1",
       Pfat(gbe, kBlock, kBlock),
       ".W..............",
       "1A:1,0 41*2 42 41 1A:2,1",
       {},
       Patched(image, kBlock, gbe)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    rig.config.has_pfat = true;
    rig.Start(c.ini);
    rig.Switch(c.change);
    if (c.reads_fail) rig.config.faults = {{0x14, 1}};
    EXPECT_EQ(rig.Shell(c.file), c.said != refused);
    EXPECT_EQ(rig.Blocks(c.wanted.empty() ? image : c.wanted), c.blocks);
    EXPECT_THAT(rig.Sequence(), EndsWith(c.calls));
    const auto sent = rig.CallsOf(0x42);
    for (UINTN i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].Cl(), i + 1 < sent.size() ? 0xEF : 0x00);
    EXPECT_THAT(rig.Said(), EndsWith(c.said));
  }

  Rig rig;
  rig.Start();
  ASSERT_TRUE(rig.Shell(Pfat(rig.image, kBlock)));
  EXPECT_EQ(rig.Blocks(), kWholeUpdate) << "without PFAT the tool writes the image itself";
}

TEST(Pfat, RefusesAnImageThatIsNotWhole) {
  const Bytes image = Image(64 * kKiB, 2);
  const Bytes good = Pfat(image, 4 * kBlock);
  const UINTN header = image.size(), certificates = header + 0x40;
  const auto with = [&](UINTN offset, UINT32 value) { return WithPfatSum(Patched(good, offset, Le32(value))); };
  // Another model's blocks, before a container that passes the checks.
  Bytes disguised = Pfat(Image(64 * kKiB, 3, "2.00", "Other"), 4 * kBlock);
  const Bytes container = SecureImageMarker() + Container("BIOSIMG", image);
  disguised.insert(disguised.begin() + header, container.begin(), container.end());
  // This image's blocks but the last, which is sent.
  Bytes last_differs = Pfat(Patched(image, 15 * kBlock, Noise(kBlock, 9)), kBlock);
  last_differs.insert(last_differs.begin() + header, container.begin(), container.end());
  const char* invalid = "Error : PFAT image NOT valid.\n";
  const struct {
    Bytes file;
    const char* said;
  } cases[] = {
      {image, "The image to be updated is not a PFAT image.\n"},
      {Part(good, 0, certificates), "Error: PFAT is not signed\n"},
      // Before the checks of the image inside.
      {Part(Pfat(Image(64 * kKiB, 3, "2.00", "Other"), 4 * kBlock), 0, certificates), "Error: PFAT is not signed\n"},
      {Part(good, 0, certificates + 0x16), invalid},
      {Patched(good, 5, {static_cast<UINT8>(good[5] + 1)}), invalid},
      {with(header + 0x0C, 0x40000004), invalid},
      {with(header + 0x10, 0x40000008), invalid},
      {with(header + 0x14, 0), invalid},
      {with(certificates + 0x10, 5), invalid},
      {WithPfatSum(disguised), invalid},
      {WithPfatSum(last_differs), invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    rig.config.has_pfat = true;
    rig.Start();
    EXPECT_FALSE(rig.Shell(c.file));
    EXPECT_THAT(rig.Said(), EndsWith(c.said));
    EXPECT_THAT(rig.CallsOf(0x42), IsEmpty());
    EXPECT_THAT(rig.CallsOf(0x15), IsEmpty());
    EXPECT_TRUE(rig.Untouched());
  }
}

// The firmware data is the header's blocks, all of them, and each block that is sent is the laid-out image at
// its place: a count that leaves blocks out would succeed with them old.
TEST(Pfat, TheHeaderCountsEveryBlockOfTheImageThatTheChecksJudged) {
  const Bytes image = Image(64 * kKiB, 2);
  const Bytes good = Pfat(image, kBlock);
  const auto counting = [&](UINT32 count) { return WithPfatSum(Patched(good, image.size() + 0x0C, Le32(count))); };
  const Bytes gbe = Patched(Part(image, kBlock, kBlock), 0x100, VersionTable("2.00", "Kestrel"));
  // The checks take the region from the container, and the blocks hold the container.
  const Bytes contained = SecureImageMarker() + Container("BIOSIMG", gbe);
  const struct {
    std::string ini;
    Bytes file;
    std::string blocks;  // Nothing written: refused as not valid.
    Bytes wanted = {};
  } cases[] = {
      {"", counting(14), std::string(kNothingWritten)},
      {"", counting(15), std::string(kNothingWritten)},
      {"", counting(16), std::string(kWholeUpdate)},
      {"[Region]\nGbE=1", Pfat(contained + Bytes(2 * kBlock - contained.size(), 0xFF), kBlock, kBlock),
       std::string(kNothingWritten)},
      {"[Region]\nGbE=1", Pfat(gbe, kBlock, kBlock), ".W..............", Patched(image, kBlock, gbe)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    rig.config.has_pfat = true;
    rig.Start(c.ini);
    const bool refused = c.blocks == kNothingWritten;
    EXPECT_EQ(rig.Shell(c.file), !refused);
    EXPECT_EQ(rig.Blocks(c.wanted.empty() ? image : c.wanted), c.blocks);
    if (!refused) continue;
    EXPECT_THAT(rig.Said(), EndsWith("Error : PFAT image NOT valid.\n"));
    EXPECT_THAT(rig.CallsOf(0x42), IsEmpty());
    EXPECT_TRUE(rig.Untouched());
  }
}

TEST(Pfat, ReportsWhatTheFirmwareObjectsTo) {
  // The firmware writes a block when it takes it.
  const std::string none(kNothingWritten), first = "WWWW............";
  const struct {
    UINTN query;  // Which 41h gets the patch: 2 asks for room, 3 for the first block's status, 5 the second's.
    UINTN offset;
    Bytes patch;
    std::string blocks;
    const char *detail, *error;
  } cases[] = {
      {2, 8, {0x10, 3}, none, "BIOS report block size = 0x10\nData size index = 0x3\n", "Error : PFAT interface error.\n"},
      {2, 10, Le32(0x400B), none, "physical size = 0x400B\nData size for write request = 0x400C\n", "interface error.\n"},
      {3, 14, Le16(0x8000), first, "Type not support.\n", "ULVIS : Extra Data communcation error in SMI!\n"},
      {3, 4, Le32(16), first, "BIOS return data incorrect!", "communcation error in SMI!\n"},
      {3, 16, Le32(0xAB), first, "100 % ", "Error : PFAT update failed.\nError code : 0x00000000000000AB\n"},
      // No status is no success.
      {3, 14, Le16(0), first, "100 % ULVIS", "communcation error in SMI!\n"},
      {5, 14, Le16(0), "WWWWWWWW........", " 25 % \r", "communcation error in SMI!\n"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.config.has_pfat = true;
    rig.after_answer = [&](UINT8 function, sim::Registers& r) {
      if (function != 0x41 || rig.CallsOf(0x41).size() != c.query) return;
      CopyBytes({reinterpret_cast<UINT8*>(r.rcx) + c.offset, 8}, c.patch);
    };
    rig.Start("[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1");
    // The blocks that stay out hold the flash's bytes, so the first two are sent.
    EXPECT_FALSE(rig.Shell(Pfat(Patched(rig.image, 8 * kBlock, Part(rig.old, 8 * kBlock, 8 * kBlock)), 4 * kBlock)));
    EXPECT_THAT(rig.Said(), HasSubstr(c.detail));
    EXPECT_THAT(rig.Said(), EndsWith(c.error));
    EXPECT_THAT(rig.Sequence(), EndsWith("1A:2,2"));
    EXPECT_EQ(rig.Blocks(), c.blocks);
    EXPECT_EQ(rig.Finish(), "000");
  }
}

TEST(Capsule, GoesToTheFirmwareAndOntoTheRightVolume) {
  // A firmware that reports the OEM secure flash as well still takes the capsule.
  for (const auto& [second_bus, oem_secure] : {std::pair<UINT8, bool>{0x12, false}, {0x05, false}, {0x05, true}}) {
    SCOPED_TRACE(testing::Message() << +second_bus << (oem_secure ? " and OEM secure flash" : ""));
    Rig rig(kKvbFlash);
    rig.config.has_capsule = true;
    rig.config.has_oem_secure = oem_secure;
    rig.config.secure_action = 2;
    rig.disks.volumes = {{0x17, {}, {"\\work"}, {}}, {0x05, {}, {}, {}}, {second_bus, {}, {}, {}}};
    sim::Volume& chosen = rig.disks.volumes[second_bus == 0x12 ? 2 : 1];
    if (second_bus == 0x12) chosen.files["\\efi\\quenra\\krovale.bin"] = Bytes(kMiB);
    rig.Start(kLogEverything + "[SecureUpdate]\nviaESP=1");
    rig.Call(u"SetShellCurDir", u"fs0:\\work");
    const Bytes capsule = SecurePackage(rig.image, Bytes(64 * kKiB));
    ASSERT_TRUE(rig.Shell(capsule));
    EXPECT_EQ(rig.Sequence(), "48 4C 21 1A:1,0 48");
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
    EXPECT_EQ(rig.Finish(), "100");
    EXPECT_EQ(chosen.files.size(), 1);
    EXPECT_TRUE(chosen.files["\\efi\\quenra\\krovale.bin"] == capsule);
    // The log goes on in the working directory once the capsule is stored.
    EXPECT_THAT(ToText(rig.File("work\\pemrox_1.00.27.log")), HasSubstr("<=== FlashROM (Secure update OK)\n"));
  }
}

// Cut runs can leave every temporary name of the capsule taken: that is found before 48h takes it.
TEST(Capsule, TemporaryNamesThatAreUsedUpAreNamedBeforeTheFirmwareTakesIt) {
  for (const UINTN taken : {15, 16}) {
    SCOPED_TRACE(taken);
    Rig rig(kKvbFlash);
    rig.config.has_capsule = true;
    sim::Volume& volume = rig.disks.volumes[0];
    volume.directories = {"\\efi", "\\efi\\quenra"};
    for (UINTN i = 0; i < taken; ++i) volume.files["\\efi\\quenra\\krovale.bin." + std::to_string(i) + ".tmp"];
    const auto before = volume.files;
    rig.Start("[SecureUpdate]\nviaESP=1");
    const Bytes capsule = SecurePackage(rig.image, Bytes(64 * kKiB));
    EXPECT_EQ(rig.Shell(capsule), taken == 15);
    if (taken == 15) {
      EXPECT_EQ(rig.Sequence(), "48 4C 21 1A:1,0 48");
      EXPECT_TRUE(volume.files["\\efi\\quenra\\krovale.bin"] == capsule);
      continue;
    }
    EXPECT_EQ(rig.Said(), "Error: No name is free: delete \\EFI\\Quenra\\krovale.bin.0.tmp to .15.tmp.\n");
    EXPECT_EQ(rig.Sequence(), "48 4C 21 1A:1,0");
    EXPECT_EQ(volume.files, before);
    EXPECT_EQ(rig.Finish(), "000");
  }
}

TEST(Capsule, ASecurePlatformTakesNothingElse) {
  const Bytes image = Image(64 * kKiB, 2);
  const std::tuple<Bytes, Arrange, const char*> cases[] = {
      {image, [](Rig&) {}, "The image to be updated is not a secure BIOS.\n"},
      {SecureImageMarker() + Container("BIOSIMG", image), [](Rig&) {}, "signed by older version of security flash.\n"},
      {SecurePackage(image), [](Rig& r) { r.config.faults = {{0x48}}; }, "does not support Secure Flash.\n"},
      {SecurePackage(image), [](Rig& r) { r.disks.volumes[0].bus = 0x17; }, ""},
  };
  for (const auto& [file, arrange, said] : cases) {
    Rig rig;
    rig.config.has_capsule = true;
    arrange(rig);
    rig.Start("[SecureUpdate]\nviaESP=1");
    EXPECT_FALSE(rig.Shell(file));
    EXPECT_THAT(rig.Said(), EndsWith(said));
    EXPECT_TRUE(rig.Untouched());
    for (const sim::Volume& volume : rig.disks.volumes) EXPECT_THAT(volume.files, IsEmpty());
    EXPECT_EQ(rig.Finish(), "000");
  }
  // Without viaESP the firmware keeps the capsule itself, and no volume is needed.
  Rig rig;
  rig.config.has_capsule = true;
  rig.disks.volumes[0].bus = 0x17;
  rig.Start();
  EXPECT_TRUE(rig.Shell(SecurePackage(image)));
  EXPECT_EQ(rig.Sequence(), "48 4C 1A:1,0 48");
  EXPECT_THAT(rig.disks.volumes[0].files, IsEmpty());
}

TEST(Capsule, TheReadinessCheckCanRefuseASecureImageElsewhere) {
  // A switch of 2 is off.
  const std::pair<UINT8, const char*> cases[] = {
      {1, "Not allow to flash secure BIOS on current platform.\n"},
      {2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(+c.first);
    Rig rig;
    rig.Start();
    rig.Switch([&c](auto& s) { s.DisableSecureCapsuleFlash = c.first; });
    const Bytes marker = SecureImageMarker();
    rig.driver->ProtoIsSecureImageCheck(marker.data(), marker.size());
    EXPECT_EQ(rig.driver->ProtoInitialSmi(), *c.second == 0);
    EXPECT_EQ(rig.Said(), c.second);
  }
}

TEST(OemSecureFlash, InstallsRefusesOrHandsBack) {
  const struct {
    UINT8 verdict;
    Fault fault;
    bool succeeds;
    const char *sequence, *said;
  } cases[] = {
      {1, {0x99}, true, "48 4C 1A:1,0 4C*2 1A:2,2", "Please wait...\n\n                        Flash complete!\n"},
      {0, {0x99}, false, "48 4C 1A:1,0 4C 1A:2,2", "ROM file digital signature failed authentication.\n"},
      {2, {0x99}, true, "48 4C 1A:1,0 4C 41*6 1F:3 14 15", "failed authentication.\n"},
      {3, {0x4C}, false, "48 4C 1A:1,0 4C 1A:2,2", "Some error occur during calling secure flash interface.\n"},
      {1, {0x4C, 0, 1, 2}, false, "48 4C 1A:1,0 4C*2 1A:2,2", "Secure update failed!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    rig.config.has_oem_secure = true;
    rig.config.oem_verdict = c.verdict;
    rig.config.faults = {c.fault};
    // A firmware that does nothing leaves AH as it came, which would read as "done".
    rig.after_answer = [&](UINT8 function, sim::Registers& r) { r.rax &= function == 0x4C && !c.succeeds ? ~0x400 : ~0; };
    rig.Start();
    EXPECT_EQ(rig.Shell(rig.image), c.succeeds);
    EXPECT_THAT(rig.Sequence(), StartsWith(c.sequence));
    EXPECT_THAT(rig.Said(), HasSubstr(c.said));
    EXPECT_EQ(rig.Blocks(), c.succeeds ? kWholeUpdate : kNothingWritten);
  }
}

}  // namespace
