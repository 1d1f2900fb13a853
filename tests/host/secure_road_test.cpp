#include "tests/host/test.h"

namespace {

using namespace std::string_literals;

const std::string kOverride = "[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\n";

TEST(WriteLoop, ComparesAndVerifiesAsConfigured) {
  const std::pair<const char*, std::string> cases[] = {
      {"DisableCompare=1", Repeat("15 14 ", 12)},
      {"DisableVerify=2", Repeat("14 15 ", 12)},
      {"VerifyErrorRetry=4294967295", "14 15 " + Repeat("14*2 15 ", 11) + "14 "},
  };
  for (const auto& [setting, writes] : cases) {
    Rig rig;
    EXPECT_EQ(rig.Launch("[Others]\n"s + setting), EFI_SUCCESS);
    EXPECT_THAT(rig.Sequence(), HasSubstr("1F:3 " + writes + "1A:2,1"));
  }
}

TEST(WriteLoop, StopsAtAFailedBlockAndThenNeverReboots) {
  const std::pair<Fault, const char*> cases[] = {
      {{0x15, 0, sim::kAlways, 2}, "14*2 15 14*4 1A:2,2 1F:0 16"},
      {{0x15, 1, sim::kAlways, 2}, "14*2 15*6 1A:2,2 1F:0 16"},
  };
  for (const auto& [fault, ending] : cases) {
    Rig rig;
    rig.config.faults = {fault};
    EXPECT_EQ(rig.Launch(kOverride, Bytes(64 * kKiB)), EFI_UNSUPPORTED);
    EXPECT_EQ(rig.Blocks(), "WW..............");
    EXPECT_THAT(rig.Sequence(), EndsWith(ending));
    EXPECT_EQ(rig.Finish(), "000");
  }
}

TEST(WriteLoop, AFailureTakesBackTheRebootThatAnEarlierUpdateAskedFor) {
  Rig rig;
  rig.Start();
  ASSERT_TRUE(rig.Secure(rig.image));
  rig.config.faults = {{0x15}};
  ASSERT_TRUE(rig.Init());
  EXPECT_FALSE(rig.Secure(rig.old));
  EXPECT_EQ(rig.Finish(), "000");
}

TEST(WriteLoop, APartialWriteStepsByEraseBlock) {
  static std::vector<int> percentages;
  const struct {
    sim::List<sim::Blocks, 4> blocks;
    UINT32 size, address;
    std::vector<UINT32> sizes;
    std::vector<int> percentages;
  } cases[] = {
      {{{kBlock, 4}, {4 * kBlock, 1}, {kBlock, 8}},
       2 * kBlock + 4 * kBlock + 1,
       kBase + 2 * kBlock,
       {kBlock, kBlock, 4 * kBlock, 1},
       {16, 33, 99, 100}},
      // A range that starts inside a block goes to that block's end first.
      {SmallFlash().blocks, kBlock, kBase + kBlock / 2, {kBlock / 2, kBlock / 2}, {50, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    rig.config.blocks = c.blocks;
    rig.Start();
    rig.Switch(Partial(0, c.size, c.address));
    percentages.clear();
    rig.driver->SetProgressCallback([](UINT8 percent) { percentages.push_back(percent); });
    ASSERT_TRUE(rig.Secure(rig.image));
    std::vector<UINT32> sizes;
    for (const sim::Call& call : rig.CallsOf(0x15)) sizes.push_back(call.rcx);
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(percentages, c.percentages);
    EXPECT_TRUE(rig.flash == Patched(rig.old, c.address - kBase, Part(rig.image, 0, c.size)));
  }
}

TEST(WriteLoop, TheShellRoadTellsTheFrontEndOfItsStartAndItsEnd) {
  static std::vector<int> percentages;
  Rig rig;
  rig.Start();
  rig.driver->SetProgressCallback([](UINT8 percent) { percentages.push_back(percent); });
  ASSERT_TRUE(rig.Shell(rig.image));
  EXPECT_THAT(percentages, ElementsAre(0, 100));
}

TEST(WriteLoop, TheBarShowsWhereItStoppedAndTheSeconds) {
  for (const auto& [period, label] : {std::pair{1'000'000, " 80%, 1sec"}, {0, " 80%, 0sec"}}) {
    Rig rig;
    rig.board.timer_period = period;
    rig.config.faults = {{0x15, 1, sim::kAlways, 9}};
    rig.Start("[UI]\nElapse=1");
    EXPECT_FALSE(rig.Secure(rig.image));
    EXPECT_EQ(rig.console.rows[21].substr(68, 10), label);
    EXPECT_THAT(rig.console.colors[21], StartsWith(std::string(53, 0x7F) + std::string(14, 0x1F) + '\x07'));
  }
}

TEST(WriteLoop, TheBlockLogRestartsWithEachWrite) {
  Rig rig;
  rig.config.blocks = {{256, 256}};
  rig.Start(kLogEverything);
  ASSERT_TRUE(rig.Secure(rig.image));
  EXPECT_THAT(rig.Log(), HasSubstr("\r\n\r\n[    100 ] ffffff00:              . "));
  ASSERT_TRUE(rig.Init());
  // The log that the settings switched on ended with the first start.
  rig.Settings(kLogEverything);
  ASSERT_TRUE(rig.Secure(rig.image));
  EXPECT_THAT(rig.Log(), HasSubstr("[      0 ] ffff0000:              SSSSSSSS - SSSSSSSS    ........ - ........    \r\n"));
}

TEST(SecureRoad, LeavesModelAndVersionToTheFirmware) {
  Rig rig;
  rig.image = Image(64 * kKiB, 2, "0.01", "Another");
  rig.config.faults = {{0x1B, 1, sim::kAlways, 3}};
  const std::string checks = "[Platform_Check]\nFlag=1\n[Bios_Version_Check]\nFlag=1";
  EXPECT_EQ(rig.Launch(checks), EFI_UNSUPPORTED);
  EXPECT_THAT(rig.Sequence(), EndsWith("1C 1B*9 1F:0 16"));
  rig.config.faults = {};
  EXPECT_EQ(rig.Launch(checks), EFI_SUCCESS);
}

// Nor does it ask, or judge the image's sum, whatever a front end switched on; the record then shows those
// checks off.
TEST(SecureRoad, TakesNoCheckThatAFrontEndSwitchedOn) {
  Rig rig;
  rig.config.policy = 0x03;
  rig.Start();
  rig.Switch([](auto& s) {
    s.Confirm = s.VerifyChecksum = s.CheckModelName = s.SkipModelCheck = s.CheckVersion = 1;
    s.AllowSameVersionUpdate = 0;
  });
  // Another model's image of the same version, whose bytes do not add up to 0.
  Bytes image = Image(64 * kKiB, 2, "1.00", "Another");
  image[0x20] = static_cast<UINT8>(image[0x20] + (SumOfBytes(image) % 0x100 == 0 ? 1 : 0));
  EXPECT_TRUE(rig.Secure(image));
  EXPECT_EQ(rig.Blocks(image), kWholeUpdate);
  EXPECT_EQ(rig.Said().find("Error"), std::string::npos);
  const FUNCTIONAL_SWITCH s = rig.Switches();
  EXPECT_THAT(
      (std::array{s.Confirm, s.VerifyChecksum, s.CheckModelName, s.SkipModelCheck, s.CheckVersion, s.AllowSameVersionUpdate}),
      ElementsAre(0, 0, 0, 0, 0, 1));
}

TEST(SecureRoad, HasNoEcOnlyUpdate) {
  Rig rig;
  rig.Start();
  rig.Switch([](auto& s) { s.UpdateEc = 1; });
  EXPECT_FALSE(rig.Secure(rig.image));
  EXPECT_EQ(rig.Sequence(), "");
}

TEST(SecureRoad, WantsTheAntiTheftTagWhereTheFirmwareHasThatState) {
  const struct {
    UINT16 version;
    UINT8 state;
    const char* tag;
    bool passes;
  } cases[] = {{0x1806, 0x80, "$ATp", false}, {0x1806, 0xC7, "", false}, {0x1806, 0x80, "pTA$", true}, {0x1805, 0x80, "", true}};
  for (const auto& c : cases) {
    Rig rig;
    rig.config.version = c.version;
    rig.config.anti_theft = c.state;
    rig.image = Patched(rig.image, 100, ToBytes(c.tag));
    EXPECT_EQ(rig.Launch() == EFI_SUCCESS, c.passes);
    EXPECT_EQ(rig.Untouched(), !c.passes);
  }
}

TEST(SecureRoad, DovrinIsToldBeforeTheEcAndTheFactoryCopyIsRestoredOnRequest) {
  Rig rig;
  rig.config.maker = 0x6A14;
  const std::string restore = "[FactoryCopy]\nRestore=1\n[FlashComplete]\nAction=1";
  EXPECT_EQ(rig.Launch(restore, Bytes(64 * kKiB)), EFI_SUCCESS);
  EXPECT_THAT(rig.Sequence(), EndsWith("1A:2,1 49 16 1F:4 20 1F:0 16"));
  EXPECT_EQ(rig.CallsOf(0x16)[0].Cl(), 0);
  EXPECT_EQ(rig.Finish(), "101");
  EXPECT_THAT(rig.board.stalls, ElementsAre(2'000'000, 50, 1'000'000));

  rig.after_answer = [](UINT8 function, sim::Registers& r) {
    if (function == 0x49) reinterpret_cast<UINT8*>(r.rcx)[15] = 0x80;
  };
  rig.console.keys = {u' '};
  EXPECT_EQ(rig.Launch(restore), EFI_UNSUPPORTED);
  EXPECT_THAT(rig.Said(), HasSubstr("Restoring factory copy failed.\n"));
  EXPECT_THAT(rig.Sequence(), EndsWith("49 1F:5 1F:6 1F:0 16"));
}

// The sizes that a string of EcPieces names, added up.
UINT32 KiBSent(std::string_view pieces) {
  UINT32 sum = 0;
  for (UINTN colon = pieces.find(':'); colon != std::string_view::npos; colon = pieces.find(':', colon + 1)) {
    sum += std::stoul(std::string(pieces.substr(colon + 1)));
  }
  return sum;
}

TEST(EcUpdate, SpeaksTheFirmwaresPieceProtocol) {
  const struct {
    UINT16 version;
    const char* ini;
    UINT32 size;
    const char* pieces;
  } cases[] = {
      {0x1808, "", 128, "0:64 1:64! "},
      {0x1807, "", 128, "0:64 1:64 2:64! "},
      {0x1808, "", 64, "0:64! "},
      {0x1807, "", 64, "0:64 1:64! "},
      {0x1808, "[UpdateEC]\nProgress_Bar=0", 128, "0:128! "},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.config.version = c.version;
    rig.Start(c.ini);
    // Split off the front of the image, an EC part replaces the one passed beside it.
    rig.Switch([](auto& s) { s.UpdateEcWithBios = 1; });
    const Bytes ec = Noise(c.size * kKiB, 3);
    ASSERT_TRUE(rig.Secure(ec + rig.image, Noise(128 * kKiB, 4)));
    EXPECT_EQ(EcPieces(rig), c.pieces);
    EXPECT_TRUE(EcReceived(rig) == Patched(Bytes(KiBSent(c.pieces) * kKiB), 0, ec));
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  }
}

TEST(EcUpdate, TheSizeIsSettledBeforeTheFlashIsTouched) {
  const struct {
    UINT32 size;
    Arrange arrange;
    const char* said;
  } cases[] = {
      {192, [](Rig&) {}, "Error - EC File size error (0x30000)\n"},
      {256, [](Rig&) {}, ""},
      {64, [](Rig& r) { r.config.ec_size_index = 9; }, ""},
      {64, [](Rig& r) { r.config.faults = {{0x21}}; }, "Get EC part information fail.\n"},
      {64, [](Rig& r) { r.config.faults = {{0x21}}, r.Settings("[UpdateEC]\nEC_DockWarning=k\n[MessageStringTable]\nk=%s%d"); },
       "%s%d\n"},
      {4096, [](Rig& r) { r.config.ec_size_index = 8; }, "Error: The EC image is too large.\n"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.Start("", {{}, {}, Bytes(1)});
    c.arrange(rig);
    EXPECT_FALSE(rig.Secure(rig.image, Bytes(c.size * kKiB)));
    EXPECT_TRUE(rig.Untouched());
    EXPECT_EQ(rig.Said(), c.said);
  }
  Rig rig;
  rig.config.faults = {{0x21}};
  rig.Start("[UpdateEC]\nIgnore_21h=1", {{}, {}, Bytes(256 * kKiB)});
  UINT64 part_size = 0;
  EXPECT_TRUE(rig.driver->CallFuncUlvis21h(&part_size));
  EXPECT_EQ(part_size, 256 * kKiB);
}

TEST(EcUpdate, NeedsNoCarriedImageAndFailsTheRoadWhenItFails) {
  Rig rig;
  rig.config.faults = {{0x20}};
  EXPECT_EQ(rig.Launch("[none]", Bytes(64 * kKiB)), EFI_UNSUPPORTED);
  EXPECT_EQ(rig.Finish(), "000");
  rig.config.faults = {};
  rig.Start();
  EXPECT_TRUE(rig.Secure(rig.image, Bytes(64 * kKiB)));
  EXPECT_EQ(EcPieces(rig), "0:64! ");
}

TEST(CommonFlash, SendsThePolicyEachTimeAndShowsTheRefusal) {
  // The adapter, whether there is a battery, and its charge.
  const std::tuple<UINT8, UINT8, std::string> powers[] = {{1, 0x65, "\1\1\377\2\0\377\3\0\377"s},
                                                          {0, 30, "\1\0\377\2\1\377\3\x1e\377"s}};
  for (const auto& [adapter, charge, power] : powers) {
    Rig rig;
    rig.config.common_flash_allowed = 0;
    rig.config.adapter = adapter;
    rig.config.charge = charge;
    rig.Start("[CommonFlash]\nSwitchString=ACEN  CPVER:[1]\tFHRST\nErrorMsg10=100%s no");
    NEW_IMAGE_INFO info;
    rig.driver->GetImagePlatformInfo(rig.image.data(), rig.image.size(), &info);
    for (const auto& [number, said] : {std::pair{0x10, "100%s no\n"}, {0x14, "Not allow flash.\nMessage Number: 0x14"}}) {
      rig.Forget();
      rig.config.common_flash_message = number;
      EXPECT_FALSE(rig.Secure(rig.image));
      EXPECT_EQ(rig.Said(), said);
      ASSERT_EQ(rig.Sequence(), "44");
      const std::string page = ToText(rig.calls[0].request);
      EXPECT_THAT(page, StartsWith(power + "\4"
                                           "1.00\377\5"
                                           "2.00\377\6Kestrel\377\7Kestrel\377\0"s));
      EXPECT_THAT(page.substr(0x400), StartsWith("ACEN\0CPVER:[1]\0FHRST\0\377"s));
    }
  }
}

TEST(AfterFlash, SettingsOptionsPolicyAndOverrideDecideInThisOrder) {
  const struct {
    std::string ini;
    std::vector<const CHAR16*> options;
    UINT16 policy_action;
    const char* sent;
  } cases[] = {
      {"[FlashComplete]\nAction=0", {}, 0, "001"},
      {"[FlashComplete]\nAction=0", {u"SetCommand_r", u"SetCommand_c"}, 0, "211"},
      {"", {u"SetCommand_s", u"SetCommand_r"}, 0, "101"},
      {"", {u"SetCommand_n", u"SetCommand_s"}, 0, "001"},
      {"[CommonFlash]", {u"SetCommand_r"}, 1, "001"},
      {"[CommonFlash]", {}, 3, "101"},
      {kOverride + "Action=0", {u"SetCommand_n"}, 0, "201"},
      {kOverride + "Action=2", {}, 0, "101"},
      {kOverride + "Action=7", {u"SetCommand_s"}, 0, "101"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.config.common_flash_action = c.policy_action;
    rig.Start(c.ini);
    for (const CHAR16* option : c.options) rig.Call(option);
    ASSERT_TRUE(rig.Secure(rig.image));
    EXPECT_EQ(rig.Finish(), c.sent) << c.ini;
  }
}

TEST(AfterFlash, TheWakeAlarmIsSetOnlyForAShutdownAtAValidTime) {
  const EFI_TIME late{{}, 23, 59, 0, {}};
  const struct {
    std::optional<EFI_TIME> time;
    const char* ini;
    const char* registers;  // Alarm hours, minutes and seconds; register B.
  } cases[] = {
      {EFI_TIME{{}, 10, 15, 30, {}}, "Action=1\n[AutoWakeup]\nFlag=1", "10:17:30 22"},
      {late, "Action=1\n[AutoWakeup]\nFlag=1", "00:01:00 22"},
      {late, "Action=1\n[AutoWakeup]\nFlag=1\nInterval=4294967295", "06:27:15 22"},
      {late, "Action=2\n[AutoWakeup]\nFlag=1", "00:00:00 02"},
      {late, "Action=1", "00:00:00 02"},
      {std::nullopt, "Action=1\n[AutoWakeup]\nFlag=1", "00:00:00 02"},
  };
  for (const auto& c : cases) {
    Rig rig;
    auto& rtc = rig.board.rtc;
    rtc[0x0B] = 0x02;
    rig.board.time = c.time;
    ASSERT_EQ(rig.Launch("[FlashComplete]\n"s + c.ini), EFI_SUCCESS);
    EXPECT_EQ(Text8<16>::Formatted(u"%02x:%02x:%02x %02x", rtc[5], rtc[3], rtc[1], rtc[0x0B]).View(), c.registers);
  }
  // A second text without the key sets no alarm.
  for (const bool again : {false, true}) {
    Rig rig;
    auto& rtc = rig.board.rtc;
    rtc[0x0B] = 0x02;
    rig.board.time = late;
    rig.Start("[FlashComplete]\nAction=1\n[AutoWakeup]\nFlag=1");
    rig.Settings(again ? "[FlashComplete]\nAction=1\n[AutoWakeup]\nFlag=1" : "[FlashComplete]\nAction=1");
    ASSERT_TRUE(rig.Secure(rig.image));
    EXPECT_EQ(Text8<16>::Formatted(u"%02x:%02x:%02x %02x", rtc[5], rtc[3], rtc[1], rtc[0x0B]).View(),
              again ? "00:01:00 22" : "00:00:00 02");
  }
}

TEST(PowerCheck, EachMakerHasItsTestsAndItsBox) {
  constexpr UINT16 kVarn = 0x6A11, kKemlar = 0x6A12, kPellix = 0x6A13, kOther = 0x1234;
  const struct {
    UINT16 maker;
    UINT8 adapter, charge;
    const char* ini;
    const CHAR16* option;
    const char* box;  // Null: the check passes.
  } cases[] = {
      {kOther, 1, 0, "", nullptr, nullptr},
      {kOther, 0, 0x65, "BatteryCheck=1", nullptr, "Warning: No AC Connected"},
      {kOther, 0, 80, "Flag=0", nullptr, nullptr},
      {kOther, 0, 80, "", u"SetCommand_AC", nullptr},
      {kOther, 0, 80, "Flag=0", u"SetCommand_ACB", "Warning: No AC Connected"},
      {kOther, 1, 0x65, "", u"SetCommand_ACB", "Warning: No Battery Connected"},
      {kOther, 1, 24, "", u"SetCommand_AB", "requires a  25% full battery"},
      {kOther, 1, 25, "BatteryCheck=1", nullptr, nullptr},
      {kOther, 1, 49, "BatteryCheck=1\nBatteryBound=306", nullptr, "requires a  50% full battery"},
      {kPellix, 1, 0x65, "", nullptr, "Warning: No Battery Connected"},
      {kPellix, 1, 0x65, "Flag=0", nullptr, nullptr},
      {kKemlar, 0, 80, "", nullptr, "should over  25% during"},
      {kVarn, 0, 80, "", nullptr, "# An External power adapter must be connected.   "},
      {kVarn, 1, 0x65, "BatteryCheck=1", nullptr, "# Battery must be installed.   "},
      {kVarn, 1, 1, "BatteryCheck=1", nullptr, "# Battery capacity too low.   "},
      {kVarn, 0, 80, "", u"SetForceit_Varn", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    rig.config.maker = c.maker;
    rig.config.adapter = c.adapter;
    rig.config.charge = c.charge;
    rig.Start("[AC_Adapter]\n"s + c.ini);
    if (c.option != nullptr) rig.Call(c.option);
    EXPECT_EQ(rig.driver->CheckPwrStatus(), c.box == nullptr);
    if (c.box == nullptr) continue;
    EXPECT_THAT(rig.Said(), HasSubstr(c.box));
    for (UINTN row = 1; row < 6; ++row) {
      EXPECT_THAT(rig.console.rows[row], testing::MatchesRegex("#.*#"));
      EXPECT_EQ(rig.console.colors[row], std::string(80, 0x4F));
    }
  }
  Rig rig;
  rig.config.maker = kVarn;
  rig.config.adapter = 0;
  EXPECT_EQ(rig.Launch(), EFI_SUCCESS) << "the launcher skips the check on Varn's machines";
}

}  // namespace
