#include "tests/host/test.h"

namespace {

constexpr const char* kFailed = "Error: Update BIOS Failed!\n";
constexpr const char* kResident = "Unload the other flash driver (dh -p 530D4469-5683-4EAD-AF79-54D1882B8A35).\n";

std::string Trimmed(std::string row) { return row.erase(row.find_last_not_of(' ') + 1); }

TEST(Launcher, MakesExactlyTheseCallsWhereverThePoolLies) {
  for (const bool high : {true, false}) {
    Rig rig;
    rig.memory.pool_is_high = high;
    rig.image = Patched(rig.image, 0, Part(rig.old, 0, kBlock));
    const Bytes ec = Noise(128 * kKiB, 3);
    ASSERT_EQ(rig.Launch("[CommonFlash]", ec), EFI_SUCCESS);
    EXPECT_EQ(rig.Blocks(), ".WWWWWWWW...WW.W");
    EXPECT_EQ(EcReceived(rig), ec);
    // One read for the equal block; read, write, read for each changed one; nothing for the reserved ones.
    EXPECT_EQ(rig.Sequence(),
              "10 1F:1 11 1E 12 13 1C 44 21 1B*16 1A:1,0 1F:3 " + Repeat("14*2 15 ", 11) + "14 1A:2,1 1F:4 20*2 1F:0 16");
    EXPECT_EQ(rig.Finish(), "201");
    EXPECT_THAT(rig.board.stalls, ElementsAre(2'000'000, 1'000'000));
  }
}

TEST(Launcher, ShowsBannerIdentitiesAndBar) {
  Rig rig;
  rig.image = Image(64 * kKiB, 2, "2.00", "Kestrel II");
  rig.Launch("[AC_Adapter]\nSecurityAcWarning=hot\n[MessageStringTable]\nhot=100%s sure\n");
  const sim::Console& screen = rig.console;
  EXPECT_EQ(Trimmed(screen.rows[1]), Blanks(35) + "100%s sure");
  for (const UINTN row : {0, 1, 2}) EXPECT_THAT(screen.colors[row], StartsWith(std::string(79, 0x4F)));
  EXPECT_EQ(Trimmed(screen.rows[8]), Blanks(16) + "Quenra PEMROX (PMX) Version 1.00.27.00");
  EXPECT_EQ(Trimmed(screen.rows[12]), Blanks(27) + "Loading New BIOS Image File: Done");
  EXPECT_EQ(Trimmed(screen.rows[14]), Blanks(27) + "Current BIOS Model Name: Kestrel");
  EXPECT_EQ(Trimmed(screen.rows[15]), Blanks(27) + "New     BIOS Model Name: Kestrel II");
  EXPECT_EQ(Trimmed(screen.rows[16]), Blanks(27) + "Current System BIOS Version: 1.00");
  EXPECT_EQ(Trimmed(screen.rows[17]), Blanks(27) + "New     BIOS  Image Version: 2.00");
  EXPECT_EQ(screen.rows[21], Blanks(75) + "100% ");
  EXPECT_THAT(screen.colors[21], StartsWith(std::string(74, 0x7F)));
  EXPECT_EQ(Trimmed(screen.rows[22]), Blanks(27) + "Update Progress: Completed");

  rig.flash = rig.old;
  rig.Launch("[Platform_Check]\nFlag=2");
  EXPECT_EQ(Trimmed(screen.rows[15]), Blanks(27) + "New     BIOS Model Name: Kestrel");
}

TEST(Launcher, ReportsEachFailureAndWritesNothing) {
  // Offsets in the launcher's container: its DataSize, and those of the driver's firmware and EC containers.
  const auto set_size = [](UINTN offset, UINT32 size) {
    return [=](ByteSpan container) { CopyBytes(container.subspan(offset), Le32(size)); };
  };
  const UINTN own = 0x14, bios = 0x18 + 0x14, ini = bios + 0x800020, ec = ini + 0x10020;
  const struct {
    Arrange arrange;
    std::function<void(ByteSpan)> tamper;
    EFI_STATUS status;
    std::string said;
    bool takes_leave;
  } cases[] = {
      {{}, set_size(own, 0), EFI_NOT_FOUND, "Driver not in buffer\n", false},
      {{}, set_size(own, 0x9A0001), EFI_LOAD_ERROR, "LoadDriverFromBuffer fail!\n", false},
      {[](Rig& r) { r.images.load_status = EFI_UNSUPPORTED; }, {}, EFI_UNSUPPORTED, "LoadImage() Failed! Unsupported\n", false},
      {[](Rig& r) { r.images.load_status = EFI_SECURITY_VIOLATION; },
       {},
       EFI_SECURITY_VIOLATION,
       "LoadImage() Failed! Security Violation\n",
       false},
      {[](Rig& r) { r.images.installs.failing = 1; }, {}, EFI_OUT_OF_RESOURCES, "StartImage() Failed! Out of Resources\n", false},
      {[](Rig& r) { r.config.permission = 0; }, {}, EFI_UNSUPPORTED, "this version of flash utility.\n", false},
      {{}, set_size(ini, 0), EFI_UNSUPPORTED, "Error: Settings buffer is empty!\nError: Load settings failed!\n", true},
      {{}, set_size(bios, 0), EFI_UNSUPPORTED, "Loading New BIOS Image File: \n\n", true},
      {{}, set_size(bios, 0x800001), EFI_UNSUPPORTED, "Loading New BIOS Image File: \n\n", true},
      {{}, set_size(ec, 0x100001), EFI_UNSUPPORTED, "Loading EC Image File: \n\n", true},
      {[](Rig& r) { r.image = Noise(64 * kKiB, 2); },
       {},
       EFI_UNSUPPORTED,
       "Done\n\nError: The image has no version table (KOLV) to name its model and version.\n\n\n",
       true},
      {[](Rig& r) { r.config.adapter = 0; }, {}, EFI_UNSUPPORTED, "=#\n\n\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    Rig rig;
    if (c.arrange) c.arrange(rig);
    EXPECT_EQ(rig.RunLauncher({rig.image, "[none]"}, c.tamper), c.status);
    EXPECT_THAT(rig.Said(), EndsWith(c.said + kFailed));
    EXPECT_TRUE(rig.Untouched());
    EXPECT_EQ(rig.Sequence().ends_with("1F:0 16") && rig.Finish() == "000", c.takes_leave);
  }
}

// Each beside the nearest run that writes, and shows no such line.
TEST(Launcher, SaysWhyItRefusesTheCommonestMistakes) {
  static const DRIVER_PROTOCOL resident{};
  const struct {
    const char* name;
    Arrange arrange;
    std::string said;  // Empty: the update runs.
    std::string ini = "[none]";
    UINTN at = 0;  // Where the image is written.
    std::string_view blocks = kWholeUpdate;
  } cases[] = {
      {"an image of the flash's size", {}, ""},
      {"one of half its size", [](Rig& r) { r.image = Image(r.image.size() / 2, 2); },
       "Error: Image size 0x8000 fits neither the flash (0x10000) nor a region.\n\n\n"},
      {"a GbE region image", [](Rig& r) { r.image = Image(kBlock, 2); }, "", "[Region]\nGbE=1", kBlock, ".W.............."},
      {"one of three blocks", [](Rig& r) { r.image = Image(3 * kBlock, 2); },
       "Error: Image size 0x3000 fits neither the flash (0x10000) nor a region.\n"
       "Error - region size not match with current\n\n\n",
       "[Region]\nGbE=1"},
      {"one without a version table", [](Rig& r) { r.image = Noise(r.image.size(), 2); },
       "Error: The image has no version table (KOLV) to name its model and version.\n\n\n"},
      {"1Bh passes the pages over",
       [](Rig& r) {
         r.config.faults = {{0x1B, 0x28}};
       },
       ""},
      {"1Bh refuses the image",
       [](Rig& r) {
         r.config.faults = {{0x1B, 0x01}};
       },
       "Error: The firmware refuses the image's model or version (1Bh answered 0x1).\n\n\n"},
      {"another copy of the driver", [](Rig& r) { r.AddHandle(gDriverProtocolGuid, &resident); }, kResident},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.arrange) c.arrange(rig);
    const EFI_STATUS status = rig.Launch(c.ini);
    if (c.said.empty()) {
      EXPECT_EQ(status, EFI_SUCCESS);
      EXPECT_EQ(rig.Blocks(Patched(rig.old, c.at, rig.image)), c.blocks);
      EXPECT_THAT(rig.Said(), Not(HasSubstr("Error")));
      continue;
    }
    EXPECT_TRUE(IsError(status));
    EXPECT_TRUE(rig.Untouched());
    EXPECT_THAT(rig.Said(), EndsWith(c.said + kFailed));
  }
}

TEST(Launcher, AFailedUnloadBecomesTheResultOnlyAfterASuccess) {
  const std::tuple<UINT8, EFI_STATUS, const char*> cases[] = {
      {1, EFI_DEVICE_ERROR, "Completed  \n"},
      // The update's failure stays the result, since it tells that the flash may be half written.
      {0, EFI_UNSUPPORTED, kFailed},
  };
  for (const auto& [adapter, status, before] : cases) {
    Rig rig;
    rig.config.adapter = adapter;
    rig.images.unload_status = EFI_DEVICE_ERROR;
    EXPECT_EQ(rig.Launch(), status);
    EXPECT_THAT(rig.Said(), EndsWith(std::string(before) + "UnloadImage() Failed! Device Error\n"));
  }
}

TEST(Launcher, DoesNotUseADriverThatWasResidentBefore) {
  Rig rig;
  // Calling any of its slots would crash.
  const DRIVER_PROTOCOL resident{};
  const sim::Handle& handle = rig.AddHandle(gDriverProtocolGuid, &resident);
  EXPECT_EQ(rig.Launch(), EFI_ALREADY_STARTED);
  EXPECT_EQ(rig.Said(), std::string(kResident) + kFailed);
  EXPECT_EQ(handle.protocols.size(), 1);
}

TEST(Launcher, FailsWhenANameIsMissing) {
  static DRIVER_PROTOCOL real, forgetful;
  static std::u16string_view missing;
  for (const CHAR16* name : {u"DriverInit", u"PrintUtilityHdr_Efi", u"FuncUlvis_1Fh", u"FuncUlvis_16h"}) {
    Rig rig;
    missing = name;
    rig.images.after_start = [&rig] {
      const void*& installed = rig.images.driver->protocols[1].second;
      real = forgetful = *static_cast<const DRIVER_PROTOCOL*>(installed);
      forgetful.GetFunctionByName = [](const CHAR16* n) { return n == missing ? nullptr : real.GetFunctionByName(n); };
      installed = &forgetful;
    };
    EXPECT_EQ(rig.Launch(), EFI_UNSUPPORTED);
    EXPECT_THAT(rig.Said(), EndsWith(kFailed));
  }
}

TEST(Launcher, BlanksOnlyTheMarkedVolumeAndOnlyWhileLoading) {
  const Bytes marked = FfsFile(MarkedFileName());
  const Bytes other = FfsFile(Bytes(16, 0x33));
  const Bytes nv_data = Le32(0xFFF12B8D) + Le16(0x7696) + Le16(0x4C8B) + Bytes{0xA9, 0x85, 0x27, 0x47, 0x07, 0x5B, 0x4F, 0x50};
  const struct {
    const char* name;
    Bytes volume;
    bool blanked;
  } cases[] = {
      {"after a pad file and another", FirmwareVolume(FfsFile(Bytes(16, 1), 0xF0) + other + marked, kBlock), true},
      {"after a large file", FirmwareVolume(Patched(FfsFile(Bytes(16, 1), 7, 1, 0), 24, Le32(48)) + marked, kBlock), true},
      {"behind a file of size 0", FirmwareVolume(FfsFile(Bytes(16, 1), 7, 0, 0) + marked, kBlock), false},
      {"without the file", FirmwareVolume(other, kBlock), false},
      {"behind a damaged file", FirmwareVolume(other + Patched(other, 16, {0x99}) + marked, kBlock), false},
      {"in the NV-data volume", FirmwareVolume(marked, kBlock, nv_data), false},
      {"with a wrong header sum", Patched(FirmwareVolume(marked, kBlock), 0, {1}), false},
      {"longer than the image", Part(FirmwareVolume(marked, kMiB), 0, kBlock), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.image = Patched(rig.image, kBlock, FirmwareVolume(other, kBlock) + c.volume);
    Bytes at_load;
    rig.images.on_load = [&](ByteSpan file) { at_load.assign(&file[0x18], &file[0x18] + rig.image.size()); };
    EXPECT_EQ(rig.Launch(), EFI_SUCCESS);
    EXPECT_TRUE(at_load == (c.blanked ? Patched(rig.image, 2 * kBlock, Bytes(kBlock, 0xFF)) : rig.image));
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  }
}

TEST(Launcher, PutsTheMarkedVolumeBackOnlyWhole) {
  // The driver's firmware image starts 0x18 bytes into its loaded image; the volume is its second block.
  const UINT32 volume_end = 0x18 + 2 * kBlock;
  for (const UINT32 loaded_size : {volume_end, volume_end - 1}) {
    SCOPED_TRACE(loaded_size);
    Rig rig;
    rig.image = Patched(rig.image, kBlock, FirmwareVolume(FfsFile(MarkedFileName()), kBlock));
    rig.images.after_start = [&rig, loaded_size] { rig.images.loaded_driver.ImageSize = loaded_size; };
    if (loaded_size == volume_end) {
      EXPECT_EQ(rig.Launch(), EFI_SUCCESS);
      EXPECT_EQ(rig.Blocks(), kWholeUpdate);
      continue;
    }
    EXPECT_EQ(rig.Launch(), EFI_LOAD_ERROR);
    EXPECT_EQ(rig.Said(), std::string("Error: The loaded driver is too small to take its firmware volume back.\n") + kFailed);
    EXPECT_TRUE(rig.Untouched());
    EXPECT_EQ(rig.Sequence(), "");
  }
}

TEST(Launcher, AnArgumentNeverStartsAnUpdate) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"pemrox.efi", true},
      {u"  fs0:\\pemrox.efi \t ", true},
      {u"\"fs0:\\my tools\\pemrox.efi\"", true},
      {u"", true},  // No load options, as from a boot option.
      {u"pemrox.efi -h", false},
      {u"pemrox.efi foo", false},
      {u"pemrox.efi /?", false},
      {u"pemrox.efi\t-h", false},
      {u"\"fs0:\\my tools\\pemrox.efi\" -h", false},
  };
  for (const auto& [line, runs] : cases) {
    SCOPED_TRACE(testing::PrintToString(line));
    Rig rig;
    rig.images.command_line = line;
    bool loaded = false;
    rig.images.on_load = [&loaded](ByteSpan) { loaded = true; };
    EXPECT_EQ(rig.Launch(), runs ? EFI_SUCCESS : EFI_UNSUPPORTED);
    EXPECT_EQ(loaded, runs);
    EXPECT_EQ(rig.Blocks(), runs ? kWholeUpdate : kNothingWritten);
    if (!runs) {
      EXPECT_EQ(rig.Said(), "Error: pemrox.efi takes no arguments. Nothing was written.\n");
      EXPECT_EQ(rig.Sequence(), "");
    }
  }
}

}  // namespace
