#include "tests/host/test.h"

namespace {

using namespace std::string_literals;

// Something that makes the driver raise a function, with the given settings.
bool Raise(Rig& rig, UINT8 function, const std::string& ini) {
  // With a [CommonFlash] section and no 44h attempt, the secure road would stop before the other calls.
  rig.Start(ini + (function == 0x49 ? "\n[FactoryCopy]\nRestore=1" : "") + (function == 0x44 ? "\n[CommonFlash]" : "") +
                "\n[Bios_Version_Check]\nCheckByBios=1\n[Region]\nBIOS=1",
            {{}, {}, Bytes(64 * kKiB)});
  std::u16string edt = u"edt4w:1";
  rig.console.keys = {u' '};
  rig.config.faults = {{function, 0x33}};
  switch (function) {
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x1C:
    case 0x1E: return rig.Init();
    case 0x14: rig.Call(u"SetCommand_g"); return rig.Call<bool>(u"FuncCommand_query", u"saved.fd") && rig.HasFile("saved.fd");
    case 0x16: return rig.Call<bool>(u"FuncUlvis_16h");
    case 0x19: return rig.Call<bool>(u"FuncUlvis_19h");
    case 0x1F: return rig.Call<bool>(u"FuncUlvis_1Fh", 0U);
    case 0x41:
    case 0x42: return rig.Call<bool>(u"SetCommand_Edt", edt.data()) && rig.Call<bool>(u"ProcUpdCommand_Edt");
    case 0x45:
    case 0x48: return rig.Shell(rig.image);
    default: return rig.Secure(rig.image, Bytes(64 * kKiB));
  }
}

TEST(Retry, EachFunctionFollowsItsRule) {
  enum Rule { kStandard, kCounted, kOnce, kOnceWithoutStall };
  const std::pair<std::vector<UINT8>, Rule> rules[] = {
      {{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x1B, 0x1C, 0x1E, 0x1F, 0x20, 0x21, 0x41, 0x42}, kStandard},
      {{0x44, 0x45, 0x49}, kCounted},
      {{0x19}, kOnce},
      {{0x1A, 0x48}, kOnceWithoutStall},
  };
  for (const auto& [functions, rule] : rules) {
    for (const UINT8 function : functions) {
      for (const UINTN count : {0, 2}) {
        SCOPED_TRACE(testing::Message() << std::hex << +function << "h, count " << count);
        Rig rig;
        const bool succeeded = Raise(rig, function, "[Others]\nSMIErrorRetryDelay=77\nSMIErrorRetry=" + std::to_string(count));
        const UINTN attempts = rule == kStandard ? count + 1 : rule == kCounted ? count : 1;
        EXPECT_EQ(rig.CallsOf(function).size(), attempts);
        EXPECT_EQ(std::ranges::count(rig.board.stalls, 77), rule == kOnceWithoutStall ? 0 : attempts);
        // Only a silent common-flash policy and a refused internal map, which the driver has already, pass. A
        // policy that was never asked is no answer.
        EXPECT_EQ(succeeded, (function == 0x44 && count != 0) || function == 0x1E);
      }
    }
  }
}

TEST(Retry, ACountOf255MakesNoStandardAttemptBut255CountedOnes) {
  Rig rig;
  rig.Start("[Others]\nSMIErrorRetry=255\n[CommonFlash]");
  rig.config.faults = {{0x44, 0x33}};
  EXPECT_TRUE(rig.driver->ProtoInitialSmi()) << "a refused policy lets the update go on";
  EXPECT_EQ(rig.Sequence(), "44*255");
}

// A road refuses a count under which a call that it must make would make no attempt, before its first call,
// with a line that names the setting. 49h would come after the whole image was written.
TEST(Retry, ARoadRefusesACountThatLeavesACallItMustMakeUnmade) {
  const char* unmade = "Error: No firmware call would be made: SMIErrorRetry is 255.\n";
  const char* unrestored = "Error: The factory copy would not be restored: SMIErrorRetry is 0.\n";
  const std::string restore = "\n[FactoryCopy]\nRestore=1";
  const struct {
    std::string ini;
    bool secure;
    const char* refused;  // Nothing: it writes.
  } cases[] = {
      {"SMIErrorRetry=255", true, unmade},
      {"SMIErrorRetry=255", false, unmade},
      {"SMIErrorRetry=254", true, nullptr},
      {"SMIErrorRetry=254", false, nullptr},
      {"SMIErrorRetry=0" + restore, true, unrestored},
      {"SMIErrorRetry=1" + restore, true, nullptr},
      {"SMIErrorRetry=0", true, nullptr},
      {"SMIErrorRetry=0" + restore, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini + (c.secure ? ", secure road" : ", shell road"));
    Rig rig;
    rig.Start("[Others]\n" + c.ini);
    EXPECT_EQ(c.secure ? rig.Secure(rig.image) : rig.Shell(rig.image), c.refused == nullptr);
    if (c.refused != nullptr) {
      EXPECT_EQ(rig.Said(), c.refused);
      EXPECT_EQ(rig.Sequence(), "");
      continue;
    }
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
    EXPECT_EQ(rig.CallsOf(0x49).size(), c.secure && c.ini.ends_with(restore) ? 1 : 0);
  }
}

TEST(Retry, SpecialStatusesAndPassingRefusals) {
  const struct {
    Fault fault;
    const char* sequence;
    UINTN stalls;
  } cases[] = {
      {{0x15, 0x29, sim::kAlways, 0, Fault::kRelabel}, "1F:3 14 15 14 15 14 15", 0},
      {{0x14, 0x2A, sim::kAlways, 0, Fault::kRelabel}, "1F:3 14 15 14*2 15", 0},
      {{0x1B, 0xEF}, "1B*96 1A:1,0", 96},
      {{0x1B, 0x28}, "1B*96 1A:1,0", 96},
      {{0x1A, 0xEF}, "1B*16 1A:1,0 1F:3", 0},
      {{0x15, 1, 5}, "1F:3 14 15*6 14*2", 5},
      {{0x14, 1, 6}, "1F:3 14*6 15 14*2", 6},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.config.faults = {c.fault};
    EXPECT_EQ(rig.Launch(), EFI_SUCCESS);
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
    EXPECT_THAT(rig.Sequence(), HasSubstr(c.sequence));
    EXPECT_EQ(std::ranges::count(rig.board.stalls, 100), c.stalls);
  }
}

// The model itself checks the signature, the addresses and the fixed parts of each block.
TEST(Registers, CarryWhatEachFunctionNeeds) {
  Rig rig(SmallFlash(8 * kKiB));
  const UINT32 base = 0xFFFE0000;
  const Bytes ec = Noise(128 * kKiB, 3);
  rig.Start("[Region]\nBIOS=1", {{}, {}, ec});
  rig.Switch([](auto& s) { s.FlashDevice = 3, s.UpdateEcWithBios = 1; });
  ASSERT_TRUE(rig.Secure(rig.image, ec));
  rig.Call(u"SetStatus_16h", UINT8{1}, UINT8{2}, UINT8{2});
  EXPECT_EQ(rig.Finish(), "212");
  rig.Call<bool>(u"FuncUlvis_19h");
  rig.Call(u"SetCommand_mfg");
  rig.Call<bool>(u"FuncUlvis_19h");
  rig.Init();

  const struct {
    UINT8 function;
    UINTN nth;
    UINT32 rcx;
    std::optional<UINT32> rdi;
    Bytes request;
  } cases[] = {
      {0x13, 0, 3, {}, {}},
      {0x14, 0, 0x2000, base + 0x10000, {}},
      {0x15, 1, 0x2000, base + 0x18000, Part(rig.image, 0x18000, 0x2000)},
      {0x17, 0, 0x1000, {}, Part(rig.image, 0, 0x1000)},
      {0x19, 0, 1, {}, Patched(Bytes(100), 0, {0, 0xFF})},
      {0x19, 1, 1, {}, Patched(Bytes(100), 0, {'M', 'F', 'G', 0, 0xFF})},
      {0x1B, 31, 0x1000, 0x1F000, Part(ec, 0x1F000, 0x1000)},
      {0x1B, 35, 0x1000, base + 0x3000, Part(rig.image, 0x3000, 0x1000)},
      {0x20, 0, 0x00EF, 0x10000, Part(ec, 0, 0x10000)},
      {0x20, 1, 0x0100, 0x10000, Part(ec, 0x10000, 0x10000)},
      {0x21, 0, 0x0100, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << +c.function << "h");
    const sim::LoggedCall call = rig.CallsOf(c.function).at(c.nth);
    EXPECT_EQ(call.rcx, c.rcx);
    EXPECT_EQ(call.rdi, c.rdi.value_or(call.rdi));
    EXPECT_TRUE(call.request == c.request);
  }
}

TEST(Registers, WhatDoesNotFitIsNotSent) {
  for (const UINTN length : {112, 113}) {
    Rig rig;
    rig.Start("[Bios_Version_Check]\nCheckByBios=1\n[Platform_Check]\nFlag=0");
    const std::string version(length, '9');
    EXPECT_EQ(rig.Shell(Patched(rig.image, 0, ToBytes("$KOLV$...$...$" + version + '\0'))), length == 112);
    const auto calls = rig.CallsOf(0x45);
    ASSERT_EQ(calls.size(), length == 112 ? 1 : 0);
    for (const auto& call : calls) EXPECT_EQ(ToText(call.request), "$CHKCNDI\x80\0\0\0\x04\x01\x70\0"s + version);
  }
  Rig rig;
  rig.config.has_capsule = true;
  rig.Start();
  Bytes capsule = SecurePackage(rig.image);
  capsule.resize(255 * 512 * kKiB + 1);
  EXPECT_FALSE(rig.Shell(capsule));
  EXPECT_EQ(rig.Sequence(), "48 4C 1A:1,0");
}

TEST(StartUp, FindsTheCommandValueAndThePort) {
  const struct {
    UINTN offset;
    UINT8 published, used;
  } cases[] = {{0x1FF0, 0x5A, 0x5A}, {0x108, 0x5A, 0xEF}, {0x100, 0, 0xEF}};
  for (const auto& c : cases) {
    sim::Config config = SmallFlash();
    config.port = 0x4B0;
    config.command = c.used;
    Rig rig(config);
    rig.board.legacy_window = Patched(rig.board.legacy_window, c.offset, ToBytes("$ULVIS") + Bytes{c.published});
    // An ACPI 1.0 table that leads nowhere comes first, and loses.
    const Bytes useless(64);
    const EFI_GUID acpi10{0xEB9D2D30, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
    if (c.published == 0) {
      rig.board.tables[0].VendorGuid = acpi10;
    } else {
      rig.board.tables.insert(rig.board.tables.begin(), {acpi10, useless.data()});
    }
    EXPECT_EQ(rig.Launch(), EFI_SUCCESS);
  }
}

TEST(StartUp, FailsInEachOfTheseWays) {
  const auto refuse = [](UINT8 function) { return [=](Rig& r) { r.config.faults = {{function}}; }; };
  const auto anti_theft = [](UINT8 state) { return [=](Rig& r) { r.config.anti_theft = state; }; };
  const std::string all = "10 1F:1 11 1E 12 13 1C";
  const struct {
    Arrange arrange;
    std::string sequence, said, trace;
  } cases[] = {
      {[](Rig& r) { r.memory.allocations.failing = 0; }, "", "", "Initialize (AllocatePool m_pbyNewBiosImage fail)"},
      {[](Rig& r) { r.memory.allocations.failing = 1; }, "", "", "Initialize (AllocatePool m_pbyEcImage fail)"},
      {[](Rig& r) { r.board.tables.clear(); }, "", "Error: RSDP not found!\n", "Initialize (FindSMICommadPort fail)"},
      {[](Rig& r) { FillBytes(r.board.rsdp, 0); }, "", "Error: RSDT not found!\n", "(RSDT not found)"},
      {[](Rig& r) { r.board.rsdt[4] = 35; }, "", "Error: FADT not found!\n", "(FADT not found)"},
      {[](Rig& r) { r.board.fadt[48] = 0; }, "", "Error: SMI Cmd not found!\n", "(SMI command port not found)"},
      {refuse(0x10), "10*6", "", "Initialize (FuncUlvis_10h fail)"},
      {[](Rig& r) { r.config.permission = 2; }, "10", "\nError: Update failed!", "(Not support ULVIS)"},
      {[](Rig& r) { r.config.version = 0x1503; }, "10", "", "(BIOS ULVIS version too old)"},
      {refuse(0x11), "10 1F:1 11*6", "", "Initialize (FuncUlvis_11h fail)"},
      {[](Rig& r) { r.config.internal_map = {}; }, "10 1F:1 11 1E", "Flash process will be terminated!", "(1Eh not implement)"},
      {refuse(0x12), "10 1F:1 11 1E 12*6", "", "Initialize (FuncUlvis_12h fail)"},
      {refuse(0x13), "10 1F:1 11 1E 12 13*6", "", "InitialSmi (FuncUlvis_13h fail)"},
      {[](Rig& r) {
         r.config.blocks = {{256, 4096}, {256, 1}};
       },
       "10 1F:1 11 1E 12 13", "", "(Block count > 0x1000)"},
      {refuse(0x1C), all + "*6", "", "Initialize (FuncUlvis_1Ch fail)"},
      {anti_theft(0x81), all, "The system is in stolen mode.", "(FuncUlvis_1Ch fail)"},
      {anti_theft(0x83), all, "The system is currently under", "(FuncUlvis_1Ch fail)"},
      {anti_theft(0xC3), all, "The timer is not enough", "(FuncUlvis_1Ch fail)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    Rig rig;
    c.arrange(rig);
    rig.Load();
    rig.Call(u"SetEnableDbgLog", UINT8{2});
    EXPECT_EQ(rig.Call<EFI_STATUS>(u"DriverInit"), EFI_UNSUPPORTED);
    EXPECT_EQ(rig.Sequence(), c.sequence);
    EXPECT_EQ(rig.Said().substr(0, c.said.empty() ? 1 : c.said.size()), c.said);
    EXPECT_THAT(rig.Log(), HasSubstr(c.trace + "\n"));
  }
}

// Under Secure Boot its keys are in the NV storage, which the plan can spare only where the internal map names it.
TEST(StartUp, StopsUnderSecureBootUnlessTheMapNamesTheNvStorage) {
  const sim::Area nv{6, 10 * kBlock, kBlock}, factory_copy{0x16, 11 * kBlock, kBlock};
  const struct {
    Arrange arrange;
    std::string blocks;
  } cases[] = {
      {[](Rig& r) { r.config.internal_map = {}; }, std::string(kNothingWritten)},
      {[&](Rig& r) { r.config.internal_map = {factory_copy}; }, std::string(kNothingWritten)},
      {[&](Rig& r) { r.config.internal_map = {nv}; }, std::string(kWholeUpdate)},
      {[&](Rig& r) { r.config.internal_map = {factory_copy}, r.board.variables.clear(); }, std::string(kWholeUpdate)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    c.arrange(rig);
    const bool stops = c.blocks == kNothingWritten;
    EXPECT_EQ(rig.Launch() == EFI_SUCCESS, !stops);
    EXPECT_EQ(rig.Blocks(), c.blocks);
    if (stops) {
      EXPECT_EQ(rig.Sequence(), "10 1F:1 11 1E");
      EXPECT_THAT(rig.Said(), StartsWith("Flash process will be terminated!\n\nCurrent platform supports secure boot"));
    } else {
      EXPECT_THAT(rig.Sequence(), StartsWith("10 1F:1 11 1E 12 13 1C"));
      EXPECT_THAT(rig.Said(), Not(HasSubstr("Flash process will be terminated!")));
    }
  }
}

TEST(StartUp, ToleratesWhatItDoesNotNeed) {
  const Arrange cases[] = {
      [](Rig& r) { r.config.version = 0x1005; },
      [](Rig& r) { r.config.version = 0x1600; },
      [](Rig& r) { r.config.faults = {{0x1F}}; },
      [](Rig& r) { r.config.anti_theft = 0xC7; },
      [](Rig& r) { r.board.variables.clear(), r.config.faults = {{0x1E}}; },
  };
  for (const Arrange& arrange : cases) {
    Rig rig;
    arrange(rig);
    rig.Load();
    EXPECT_TRUE(rig.Init());
  }
}

TEST(StartUp, RaisesNothingBeforeItKnowsThePort) {
  Rig rig;
  rig.Load();
  EXPECT_FALSE(rig.Call<bool>(u"FuncUlvis_16h"));
  EXPECT_FALSE(rig.Secure(rig.image));
  EXPECT_EQ(rig.Sequence(), "");
}

TEST(HostileReplies, StayInsideTheirBuffers) {
  Rig rig;
  // No end marker and no terminator anywhere, and a filter table that claims to be huge.
  rig.after_answer = [](UINT8 function, sim::Registers& r) {
    const auto fill = [](UINT64 address, UINTN size) { FillBytes({reinterpret_cast<UINT8*>(address), size}, 'A'); };
    if (function == 0x10) CopyBytes({reinterpret_cast<UINT8*>(r.rdi) + 100, 12}, ToBytes("$CMDFILT") + Le32(0xFFFFFFFF));
    if (function == 0x11 || function == 0x17 || function == 0x1E || function == 0x12) fill(r.rdi, 4096);
    if (function == 0x12) fill(r.rsi, 4096);
    // The first area is NV storage, without which start-up stops under Secure Boot.
    if (function == 0x1E) *reinterpret_cast<UINT8*>(r.rdi) = 6;
    if (function == 0x19) fill(r.rdi, 99);
  };
  rig.Load();
  rig.Call(u"SetEnableDbgLog", UINT8{4});
  ASSERT_TRUE(rig.Init());
  CHAR16 *model = nullptr, *version = nullptr;
  rig.driver->GetCurrentBiosInfo(&model, &version, nullptr);
  EXPECT_EQ(rig.Take(model).size(), 32);
  EXPECT_EQ(rig.Take(version).size(), 128);
  EXPECT_TRUE(rig.Call<bool>(u"ChkFilterTbl_Argv", u"-no-table-was-kept"));
  EXPECT_TRUE(rig.Call<bool>(u"FuncUlvis_19h"));
  EXPECT_THAT(rig.Log(), EndsWith("      " + Repeat("A", 31) + "\r\n"));
  for (const auto& [option, rows] : {std::pair{u"SetCommand_pr", 5}, {u"SetCommand_pq", 113}}) {
    rig.Forget();
    rig.Call(option);
    rig.Call<bool>(u"FuncCommand_query", u"");
    EXPECT_EQ(std::ranges::count(rig.Said(), '\n'), 8 + rows);
  }
}

}  // namespace
