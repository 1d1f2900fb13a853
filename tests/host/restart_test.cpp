// A driver that a second front end starts again behaves as one that was just loaded.
#include "tests/host/test.h"

namespace {

using namespace std::string_literals;

const std::string kNotStarted = "Error: The driver must be started before each update.\n";
const std::string kForcedVariable = "WWWWWWWWWW..WW.W";
const std::string kShutdownOverride = "[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\nAction=2";
UINTN g_percentages;

bool Query(Rig& rig) { return rig.Call<bool>(u"FuncCommand_query", u"saved.fd"); }
bool Queue(Rig& rig, std::u16string argument) { return rig.Call<bool>(u"SetCommand_Edt", argument.data()); }
bool PackageAllows(Rig& rig, const char* list) { return rig.Call<bool>(u"GetArguFilterStatus_Pkg", list); }

void Identify(Rig& rig) {
  NEW_IMAGE_INFO info;
  rig.driver->GetImagePlatformInfo(rig.image.data(), rig.image.size(), &info);
}

const std::string kLogName = "pemrox_1.00.27.log";
UINTN g_scripts;

void CountScript(const CHAR16*) { ++g_scripts; }

bool CheckSecureImage(Rig& rig, const Bytes& file) { return rig.driver->ProtoIsSecureImageCheck(file.data(), file.size()); }

void DisableSecureCapsuleFlash(Rig& rig) {
  rig.Switch([](auto& s) { s.DisableSecureCapsuleFlash = 1; });
}

// A utility of the second front end's own, with which the ME update succeeds.
void PrepareMeUpdate(Rig& rig) {
  rig.Settings("[UpdateOEMME]\nMEFileName=me.bin");
  rig.File("fwupdlcl.efi") = ToBytes("own utility");
  rig.Forget();
}

bool HoldsBlock(const Rig& rig, std::string_view content) {
  return std::ranges::any_of(rig.memory.blocks, [&](const auto& block) {
    return block.second.size == content.size() &&
           ToText(ViewOf(reinterpret_cast<const void*>(block.first), content.size())) == content;
  });
}

// The second start's secure road writes the whole image, as a freshly loaded driver's would.
void WritesTheWholeImage(Rig& rig) {
  EXPECT_TRUE(rig.Secure(rig.image));
  EXPECT_EQ(rig.Blocks(), kWholeUpdate);
}

TEST(Restart, NothingThatAnEarlierFrontEndLeftActsInTheNext) {
  static const CHAR16* const arguments[] = {u"pemrox.efi", u"-bad"};
  const Bytes other = Image(64 * kKiB, 3, "3.00", "Other");
  const struct {
    const char* left;
    std::string ini;
    Arrange first;
    bool starts;
    Arrange second;
    UINT32 block = kBlock;
  } rows[] = {
      {"the policy answer and the image's identity", "[CommonFlash]",
       [](Rig& r) {
         Identify(r);
         ASSERT_TRUE(r.Secure(r.image));
         r.config.common_flash_allowed = 0;
       },
       true,
       [](Rig& r) {
         r.Settings("[CommonFlash]");
         // 44h is asked about the image of this road alone.
         EXPECT_FALSE(r.Secure(Image(64 * kKiB, 3, "3.00")));
         EXPECT_EQ(r.Said(), "Not allow flash.\nMessage Number: 0x00");
         ASSERT_EQ(r.Sequence(), "44");
         EXPECT_THAT(ToText(r.calls[0].request), HasSubstr("\377\5"
                                                           "3.00\377\6Kestrel\377\7Kestrel\377"s));
       }},
      {"the use of a model list", "[Platform_Check]\nFlag=2\nPlatformName1=Kestrel",
       [](Rig& r) {
         ASSERT_TRUE(r.Shell(r.image));
         r.flash = r.old;
       },
       true,
       [](Rig& r) {
         r.Settings("[Platform_Check]\nFlag=1");
         EXPECT_TRUE(r.Shell(r.image));
         EXPECT_EQ(r.Blocks(), kWholeUpdate);
       }},
      {"the names of a model list", "[Platform_Check]\nFlag=2\nPlatformName1=Kestrel", [](Rig&) {}, true,
       [](Rig& r) {
         r.Settings("[Platform_Check]\nFlag=2\nPlatformName2=Other");
         EXPECT_FALSE(r.Shell(r.image));
         EXPECT_TRUE(r.Untouched());
       }},
      {"a force flag of the settings", "[ForceFlash]\nVariable=1",
       [](Rig& r) {
         Opening({2})(r);
         ASSERT_TRUE(r.Secure(r.image));
         EXPECT_EQ(r.Blocks(), kForcedVariable);
         r.flash = r.old;
         Opening({})(r);
       },
       true,
       [](Rig& r) {
         r.Settings("");
         EXPECT_TRUE(r.Secure(r.image));
         EXPECT_EQ(r.Blocks(), kWholeUpdate);
       }},
      {"a partial range", "",
       [](Rig& r) {
         r.Switch(Partial(0, kBlock, kBase));
         ASSERT_TRUE(r.Secure(r.image));
         EXPECT_EQ(r.Blocks(), "W...............");
       },
       true, WritesTheWholeImage},
      {"an EC-only request", "",
       [](Rig& r) {
         r.Switch([](auto& s) { s.UpdateEc = 1; });
         EXPECT_FALSE(r.Secure(r.image));
       },
       true, WritesTheWholeImage},
      {"an EC-only request that the secure-image check cleared", "",
       [](Rig& r) {
         r.Switch([](auto& s) { s.UpdateEc = 1; });
         ASSERT_TRUE(CheckSecureImage(r, SecureImageMarker()));
         EXPECT_FALSE(r.Secure(r.image));
       },
       true, WritesTheWholeImage},
      {"a region that the filter took away", "[Region]\nBIOS=1\nGbE=1",
       [](Rig& r) {
         SetFilter(r, {0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
         ASSERT_TRUE(r.Init());
         r.Settings("[Region]\nBIOS=1\nGbE=1");
         ASSERT_TRUE(r.Secure(r.image));
         ASSERT_EQ(r.Blocks(), "........W...WW.W");
         r.flash = r.old;
       },
       true, WritesTheWholeImage},
      {"an option", "",
       [](Rig& r) {
         r.Call(u"SetCommand_g");
         ASSERT_TRUE(Query(r));
       },
       true,
       [](Rig& r) {
         ASSERT_TRUE(r.Secure(r.image));
         EXPECT_FALSE(Query(r));
         EXPECT_TRUE(r.File("saved.fd") == r.old);
       }},
      {"the finish options", "",
       [](Rig& r) {
         r.Call(u"SetCommand_s");
         r.Call(u"SetCommand_c");
       },
       true,
       [](Rig& r) {
         ASSERT_TRUE(r.Secure(r.image));
         EXPECT_EQ(r.Finish(), "201");
       }},
      {"a power option", "",
       [](Rig& r) {
         r.Call(u"SetCommand_AC");
         r.config.adapter = 0;
       },
       true, [](Rig& r) { EXPECT_FALSE(r.driver->CheckPwrStatus()); }},
      {"a Varn option", "",
       [](Rig& r) {
         r.Call(u"SetForceit_Varn");
         r.config.maker = 0x6A11;
         r.config.adapter = 0;
       },
       true, [](Rig& r) { EXPECT_FALSE(r.driver->CheckPwrStatus()); }},
      {"a stored argument", "",
       [](Rig& r) {
         r.Call(u"SetCmdLineArgument", UINTN{2}, arguments);
         EXPECT_FALSE(PackageAllows(r, "-ok"));
       },
       true, [](Rig& r) { EXPECT_TRUE(PackageAllows(r, "-ok")); }},
      {"a queued edt value", "",
       [](Rig& r) {
         ASSERT_TRUE(Queue(r, u"edt4w:1"));
         ASSERT_TRUE(Query(r));
       },
       true,
       [](Rig& r) {
         EXPECT_FALSE(Query(r));
         EXPECT_EQ(r.Sequence(), "");
       }},
      {"a callback", "",
       [](Rig& r) {
         r.driver->SetProgressCallback([](UINT8) { ++g_percentages; });
         ASSERT_TRUE(r.Shell(r.image));
         EXPECT_NE(g_percentages, 0);
         g_percentages = 0;
       },
       true,
       [](Rig& r) {
         EXPECT_TRUE(r.Shell(r.image));
         EXPECT_EQ(g_percentages, 0);
       }},
      {"the after-flash values", "",
       [](Rig& r) {
         ASSERT_TRUE(r.Secure(r.image));
         EXPECT_EQ(r.Finish(), "201");
       },
       true, [](Rig& r) { EXPECT_EQ(r.Finish(), "000"); }},
      {"a failed write", kShutdownOverride,
       [](Rig& r) {
         r.config.faults = {{0x15}};
         EXPECT_FALSE(r.Secure(r.image));
         EXPECT_EQ(r.Finish(), "000");
         r.config.faults = {};
       },
       true,
       [](Rig& r) {
         r.Settings(kShutdownOverride);
         EXPECT_TRUE(r.Secure(r.image));
         EXPECT_EQ(r.Finish(), "101");
       }},
      {"a settings variable that was explained", "",
       [](Rig& r) {
         r.board.variables[u"FlashINISettings"] = ToBytes("[UpdateOEMME]\nMEFileName=me.bin");
         r.Settings("[none]");
         EXPECT_FALSE(r.Secure(r.image));
         EXPECT_THAT(r.Said(), HasSubstr("To delete it, type in the shell:\n"));
       },
       true,
       [](Rig& r) {
         r.Settings("[none]");
         EXPECT_FALSE(r.Secure(r.image));
         EXPECT_THAT(r.Said(), HasSubstr("To delete it, type in the shell:\n"));
       }},
      {"the volume and the directory", "",
       [](Rig& r) {
         r.Call(u"SetImageHandle_Launcher", r.ImageOnVolume(1));
         r.Call(u"SetShellCurDir", u"fs1:\\first");
         r.Call(u"SetCommand_g");
         ASSERT_TRUE(Query(r));
       },
       true,
       [](Rig& r) {
         ASSERT_TRUE(r.Secure(r.image));
         r.Call(u"SetCommand_g");
         EXPECT_TRUE(Query(r));
         EXPECT_TRUE(r.File("saved.fd") == r.flash);
         EXPECT_TRUE(r.disks.volumes[1].files["\\first\\saved.fd"] == r.old);
       }},
      {"a start that failed", "", [](Rig& r) { r.config.faults = {{0x13}}; }, false,
       [](Rig& r) {
         EXPECT_FALSE(r.Secure(r.image));
         EXPECT_FALSE(r.Shell(r.image));
         EXPECT_EQ(r.Said(), kNotStarted + kNotStarted);
         r.Forget();
         r.Call(u"SetCommand_g");
         EXPECT_TRUE(Query(r));
         EXPECT_FALSE(r.Call<bool>(u"ProcUpdCommand_Edt"));
         EXPECT_THAT(r.Said(), EndsWith("Error: The driver has not started.\nError: The driver has not started.\n"));
         EXPECT_TRUE(r.Call<bool>(u"FuncUlvis_1Fh", UINT32{0}));
         EXPECT_EQ(r.Finish(), "000");
         EXPECT_EQ(r.Sequence(), "1F:0 16");
         EXPECT_TRUE(r.Untouched());
       }},
      {"the readiness answer", "", [](Rig& r) { ASSERT_TRUE(r.driver->ProtoInitialSmi()); }, true,
       [](Rig& r) {
         DisableSecureCapsuleFlash(r);
         ASSERT_TRUE(CheckSecureImage(r, SecureImageMarker()));
         r.Forget();
         EXPECT_FALSE(r.driver->ProtoInitialSmi());
         EXPECT_EQ(r.Said(), "Not allow to flash secure BIOS on current platform.\n");
       }},
      {"the firmware's common-flash action", "[CommonFlash]",
       [](Rig& r) {
         r.config.common_flash_action = 2;
         ASSERT_TRUE(r.Secure(r.image));
         EXPECT_EQ(r.Finish(), "101");
         r.flash = r.old;
       },
       true,
       [](Rig& r) {
         ASSERT_TRUE(r.Shell(r.image));
         EXPECT_EQ(r.Finish(), "201");
       }},
      {"the identity of an image that was shown", "",
       [&other](Rig& r) {
         NEW_IMAGE_INFO info;
         ASSERT_EQ(r.driver->GetImagePlatformInfo(other.data(), other.size(), &info), EFI_SUCCESS);
       },
       true,
       [](Rig& r) {
         r.Settings("[CommonFlash]");
         r.Forget();
         ASSERT_TRUE(r.driver->ProtoInitialSmi());
         ASSERT_EQ(r.Sequence(), "44");
         EXPECT_THAT(ToText(r.calls[0].request), HasSubstr("\5\377\6Kestrel\377\7\377"s));
       }},
      {"the shell-execute callback", "", [](Rig& r) { r.driver->SetShellExecuteCallback(CountScript); }, true,
       [](Rig& r) {
         PrepareMeUpdate(r);
         EXPECT_FALSE(r.Shell(r.image));
         EXPECT_EQ(r.Said(), "Error: The ME update needs a front end that runs shell scripts.\n");
         EXPECT_EQ(g_scripts, 0);
       }},
      {"the texts that show a new image", "",
       [](Rig& r) { ASSERT_TRUE(r.Call<bool>(u"SetKolvInfo_FD", r.image.data(), UINT32(r.image.size()))); }, true,
       [](Rig& r) {
         EXPECT_EQ(TextOf(r.Call<CHAR16*>(u"GetDispPlatformNew")), u"");
         EXPECT_EQ(TextOf(r.Call<CHAR16*>(u"GetDispVersionNew")), u"");
       }},
      {"the secure-image flag", "", [](Rig& r) { ASSERT_TRUE(CheckSecureImage(r, SecureImageMarker())); }, true,
       [](Rig& r) {
         DisableSecureCapsuleFlash(r);
         EXPECT_TRUE(r.Secure(r.image));
         EXPECT_EQ(r.Blocks(), kWholeUpdate);
       }},
      {"the KVB flags", "",
       [](Rig& r) {
         ASSERT_TRUE(r.Shell(Kvb(r.image) + Bytes(999)));
         r.flash = r.old;
       },
       true,
       [](Rig& r) {
         EXPECT_TRUE(r.Shell(r.image));
         EXPECT_EQ(r.Blocks(), kWholeUpdate);
       },
       32 * kKiB},
      {"a start that failed after a good one, for -pr", "", [](Rig& r) { r.config.faults = {{0x13}}; }, false,
       [](Rig& r) {
         r.Call(u"SetCommand_pr");
         EXPECT_TRUE(Query(r));
         EXPECT_THAT(r.Said(), EndsWith("Error: The driver has not started.\n"));
         EXPECT_EQ(r.Sequence(), "");
       }},
      {"the application file and its records", "",
       [](Rig& r) {
         r.File("app.efi") = PackRecord("$ROM_PACK", {}) + PackRecord("$INI_PACK", {0xDA, 0x4B}) +
                             Resource("FwUpdLcl.efi", ToBytes("earlier utility")) + Resource("me.bin", {});
         r.Call(u"SetApplicationName", u"app.efi");
         ASSERT_TRUE(r.Call<bool>(u"SetPackageStatus"));
         ASSERT_TRUE(HoldsBlock(r, "[i"));
       },
       true,
       [](Rig& r) {
         EXPECT_FALSE(HoldsBlock(r, "[i"));
         EXPECT_FALSE(r.Call<bool>(u"GetPackageStatus"));
         EXPECT_FALSE(r.Call<bool>(u"SetPackageStatus"));
         PrepareMeUpdate(r);
         r.driver->SetShellExecuteCallback(CountScript);
         EXPECT_TRUE(r.Shell(r.image));
         EXPECT_EQ(g_scripts, 1);
         EXPECT_EQ(ToText(r.File("fwupdlcl.efi")), "own utility");
       }},
      {"a log that the settings switched on", kLogEverything, [](Rig& r) { ASSERT_TRUE(r.HasFile(kLogName)); }, true,
       [](Rig& r) {
         r.disks.volumes[0].files.erase("\\" + kLogName);
         ASSERT_TRUE(r.Secure(r.image));
         EXPECT_FALSE(r.HasFile(kLogName));
       }},
      {"the log's name", "[Log_file]\nFlag=1\nFileName=first.txt", [](Rig& r) { ASSERT_TRUE(r.HasFile("first_1.00.27.log")); },
       true,
       [](Rig& r) {
         r.Call(u"SetEnableDbgLog", UINT8{2});
         ASSERT_TRUE(r.Secure(r.image));
         EXPECT_THAT(r.Log(), HasSubstr("<=== RunSecureUpdate\n"));
         EXPECT_FALSE(r.HasFile("first_1_1.00.27.log"));
       }},
      {"not a log that the front end switched on", "", [](Rig& r) { r.Call(u"SetEnableDbgLog", UINT8{2}); }, true,
       [](Rig& r) {
         ASSERT_TRUE(r.Secure(r.image));
         EXPECT_THAT(r.Log(), HasSubstr("<=== Initialize\n===> RunSecureUpdate"));
         EXPECT_THAT(r.Log(), Not(HasSubstr("KOLV Location")));
       }},
      {"the error code", "", [](Rig& r) { r.driver->SetErrorCode(5); }, true,
       [](Rig& r) { EXPECT_EQ(r.driver->GetErrorCode(), 0); }},
      {"the write of the earlier road", "",
       [](Rig& r) {
         ASSERT_TRUE(r.Shell(r.image));
         r.flash = r.old;
       },
       true,
       [](Rig& r) {
         // Refused before its first write: what the front end set still goes, and nothing is said of a half flash.
         r.Call(u"SetStatus_16h", UINT8{0xEF}, UINT8{2}, UINT8{1});
         EXPECT_FALSE(r.Shell(Noise(64 * kKiB, 2)));
         r.Call(u"ExplainFailedUpdate");
         EXPECT_THAT(r.Said(), Not(HasSubstr("half written")));
         r.Call(u"FuncUlvis_16h");
         EXPECT_EQ(r.Finish(), "201");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.left);
    Rig rig(SmallFlash(row.block));
    g_scripts = 0;
    // The first front end's own volume.
    rig.disks.volumes.emplace_back().directories = {"\\first"};
    rig.Start(row.ini);
    row.first(rig);
    ASSERT_EQ(rig.Init(), row.starts);
    rig.Forget();
    row.second(rig);
  }
}

TEST(Restart, ARoadThatTheFirmwareRefusesLeavesTheChecksOnAndMayBeTriedAgain) {
  Rig rig;
  rig.config.common_flash_allowed = 0;
  rig.Start("[CommonFlash]");
  EXPECT_FALSE(rig.Secure(rig.image));
  EXPECT_EQ(rig.Sequence(), "44");
  EXPECT_FALSE(rig.Shell(Image(64 * kKiB, 2, "0.01", "Another")));
  EXPECT_THAT(rig.CallsOf(0x15), IsEmpty());

  rig.Start("[CommonFlash]");
  EXPECT_FALSE(rig.Secure(rig.image));
  rig.config.common_flash_allowed = 1;
  rig.Forget();
  EXPECT_TRUE(rig.Secure(rig.image));
  EXPECT_THAT(rig.Sequence(), StartsWith("44 1B"));
  EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  rig.Forget();
  EXPECT_FALSE(rig.Secure(rig.image));
  rig.config.faults = {{0x1A}};
  ASSERT_TRUE(rig.Init());
  EXPECT_FALSE(rig.Secure(rig.image));
  rig.config.faults = {};
  EXPECT_FALSE(rig.Shell(rig.image));
  EXPECT_EQ(rig.Said(), kNotStarted + kNotStarted);
  EXPECT_EQ(rig.Sequence(), "10 1F:1 11 1E 12 13 1C 1B*16 1A:1,0");
}

TEST(Restart, NewSettingsAskTheFirmwareAgainAndTakeBackTheirForceFlags) {
  const struct {
    Arrange first;
    std::string settings;
    const char* sequence;
    const char* said;
    std::string_view blocks;
    bool readiness_alone = false;  // The front end asks InitialSmi, and runs no road.
  } cases[] = {
      {[](Rig& r) { r.config.common_flash_allowed = 0; }, "[CommonFlash]", "44", "Not allow flash.\nMessage Number: 0x00",
       kNothingWritten},
      {[](Rig& r) { r.config.common_flash_allowed = 0; }, "[CommonFlash]", "44", "Not allow flash.\nMessage Number: 0x00",
       kNothingWritten, true},
      {[](Rig& r) { EXPECT_TRUE(r.driver->ProtoIsSecureImageCheck(SecureImageMarker().data(), SecureImageMarker().size())); },
       "[Others]\nDisableSecureCapsuleFlash=1", "", "Not allow to flash secure BIOS on current platform.\n", kNothingWritten},
      {[](Rig& r) { r.Settings("[ForceFlash]\nVariable=1"); }, "[ForceFlash]\nVariable=0", nullptr, "", kWholeUpdate},
      {Opening({2}, [](Rig& r) { r.Switch([](auto& s) { s.FlashArea[2] = 1; }); }), "[ForceFlash]\nVariable=0", nullptr, "",
       kForcedVariable},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.Start();
    ASSERT_TRUE(rig.driver->ProtoInitialSmi());
    c.first(rig);
    rig.Settings(c.settings);
    rig.Forget();
    EXPECT_EQ(c.readiness_alone ? rig.driver->ProtoInitialSmi() : rig.Secure(rig.image), c.blocks != kNothingWritten);
    if (c.sequence != nullptr) {
      EXPECT_EQ(rig.Sequence(), c.sequence);
    }
    EXPECT_THAT(rig.Said(), StartsWith(c.said));
    EXPECT_EQ(rig.Blocks(), c.blocks);
  }
}

TEST(Restart, KeepsWhatTheFirmwareReportedAndWhatAFrontEndSetForTheStart) {
  Rig rig;
  rig.config.version = 0x1807;
  rig.config.maker = 0x1234;
  rig.Start("", {{}, {}, Bytes(1)});
  FUNCTIONAL_SWITCH switches = rig.Switches();
  rig.driver->InitAndGetFunctionalSwitch(&switches, true);
  EXPECT_EQ(+switches.VendorID, 0x1234);
  rig.Switch([](auto& s) { s.UpdateEcWithBios = 1; });
  const Bytes ec = Noise(128 * kKiB, 3);
  ASSERT_TRUE(rig.Secure(ec + rig.image, ec));
  EXPECT_EQ(EcPieces(rig), "0:64 1:64 2:64! ");

  rig.Switch([](auto& s) { s.FlashDevice = 3, s.SMIErrorRetryCount = 0, s.Confirm = 2; });
  rig.config.faults = {{0x11, 1, 1}};
  EXPECT_FALSE(rig.Init());
  ASSERT_TRUE(rig.Init());
  EXPECT_EQ(rig.CallsOf(0x13).back().Cl(), 3);
  EXPECT_EQ(rig.Switches().Confirm, 0);
}

}  // namespace
