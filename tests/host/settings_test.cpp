#include "tests/host/test.h"
#include "tests/support/files.h"

namespace {

Bytes RecordOf(Rig& rig) { return ToBytes(ToText(BytesOf(rig.Switches()))); }

TEST(SettingsText, AKeyCountsOnlyAtTheStartOfALineInItsOwnSection) {
  const std::pair<const char*, UINT32> cases[] = {
      {"[OTHERS]\r\n  verifyERRORretry  =  7  \r\n", 7},
      {"\xEF\xBB\xBF[Others]\n\tVerifyErrorRetry=7", 7},
      {"\t [Others] ; note\nx=[UI]\nVerifyErrorRetry=7\nVerifyErrorRetry=8\n", 7},
      {"[Others]\nVerifyErrorRetry==7=8\n", 7},
      {"[Others]\nVerifyErrorRetry=7,1\n", 7},
      {"[Others]\nVerifyErrorRetry=0x10\n", 0},
      {"[Others]\nVerifyErrorRetry=99999999999999999999\n", 0xFFFFFFFF},
      {"[Others]\nVerifyErrorRetry=\r\n", 3},
      {"[Others]\n;VerifyErrorRetry=7\n ;VerifyErrorRetry=7\n", 3},
      {"[Others]\nEC_VerifyErrorRetry=7\nVerifyErrorRetry2=7\n", 3},
      {"[Others]\n [UI]\nVerifyErrorRetry=7\n", 3},
      {"x=[others]\nVerifyErrorRetry=7\n ;[Others]\nVerifyErrorRetry=7\n", 3},
  };
  for (const auto& [text, expected] : cases) {
    Rig rig;
    rig.Start(text);
    EXPECT_EQ(+rig.Switches().VerifyErrorRetryCount, expected) << text;
  }
}

TEST(SettingsText, IsNormalisedInsideTheCallersBuffer) {
  const std::pair<std::string, std::string> cases[] = {
      {";gone\r\n [Sec] \r\n Key = Va lue = X \n", "[sec] \r\nkey=Va lue=X\n"},
      {";gone\nA=B", "a=B\n"},
      {"A=B", "a=B"},
  };
  Rig rig;
  rig.Start();
  for (const auto& [text, expected] : cases) {
    std::string buffer = text + "!";
    UINT32 size = text.size();
    rig.driver->LoadSettings(buffer.data(), &size);
    EXPECT_EQ(buffer.substr(0, size), expected);
    EXPECT_EQ(buffer.back(), '!');
  }
}

TEST(SettingsText, AnEmptyKeyFindsNoMessage) {
  Rig rig;
  rig.Start("[MessageStringTable]\n=wrong=wrong\nother=wrong");
  EXPECT_THAT(rig.Take(rig.driver->GetSecurityAcWarning()), HasSubstr("Please do not remove"));
}

TEST(Settings, TheCarriedTextChangesNoDefault) {
  Rig rig;
  rig.Start();
  const Bytes defaults = RecordOf(rig);
  const std::string text = ToText(LoadFile(ProjectFile("payload/platform.ini")));
  EXPECT_EQ(std::ranges::count(text, '\r'), std::ranges::count(text, '\n'));
  rig.Settings(text);
  EXPECT_EQ(RecordOf(rig), defaults);
  rig.config.common_flash_allowed = 0;
  rig.config.common_flash_message = 3;
  EXPECT_FALSE(rig.driver->ProtoInitialSmi());
  EXPECT_EQ(rig.Said(), "DC gas gauge under 15%!\n");
}

TEST(Settings, EachKeyMovesItsOwnSwitches) {
  const std::pair<const char*, Change> cases[] = {
      {"[Platform_Check]\nFlag=0", [](auto& s) { s.CheckModelName = 0; }},
      {"[Platform_Check]\nFlag=2", [](auto& s) { s.MultiModelName = 1; }},
      {"[Bios_Version_Check]\nFlag=3", [](auto& s) { s.CheckVersion = 0; }},
      {"[AC_Adapter]\nFlag=2\nBatteryCheck=1", [](auto& s) { s.CheckAc = 0, s.CheckDc = 1; }},
      {"[Others]\nSMIErrorRetry=263\nSMIErrorRetryDelay=9", [](auto& s) { s.SMIErrorRetryCount = 7, s.SMIErrorRetryDelay = 9; }},
      {"[Others]\nDisableCompare=1\nDisableSecureCapsuleFlash=01",
       [](auto& s) { s.CompareBeforeWrite = 0, s.DisableSecureCapsuleFlash = 1; }},
      {"[ForceFlash]\nALL=2\nType#ff=1\nType#07=2", [](auto&) {}},
      {"[ForceFlash]\nALL=1\nType#FE=1\nLogo=1\nType#05=0", [](auto& s) { s.all = s.FlashArea[0xFE] = s.FlashArea[5] = 1; }},
      {"[ForceFlash]\nBB_PEI=1\nDXE=1\nPassword=1", [](auto& s) { s.FlashArea[0] = s.FlashArea[3] = s.FlashArea[15] = 1; }},
      {"[ForceFlash]\nCPU_Microcode=1\nEC=1\nOEM_NVS=1", [](auto& s) { s.FlashArea[1] = s.FlashArea[4] = s.FlashArea[16] = 1; }},
      {"[FlashComplete]\nAction=1", [](auto& s) { s.Reboot = 0, s.Shutdown = 1; }},
      {"[FlashSecureBIOSOverride]\nAction=2", [](auto&) {}},
      {"[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\nAction=0", [](auto& s) { s.OverrideS3 = 1; }},
      {"[EngineeringErrorDisable]\nSkipSecureBootProtectionCheck=1", [](auto& s) { s.SkipSecureBootProtectionCheck = 1; }},
      {"[Log_file]\nCMOS_Flag=1\nLevel=9\nFileName=Mixed.Case", [](auto& s) { s.LogLevel = 4, s.LogFileName.Set("Mixed.Case"); }},
      {"[MULTI_FD]\nFlag=1\n[UpdateOEMME]\nMEFileName=m", [](auto& s) { s.EnableMultiFd = s.UpdateOemMe = 1; }},
  };
  for (const auto& [text, change] : cases) {
    Rig rig;
    rig.Start();
    FUNCTIONAL_SWITCH expected = rig.Switches();
    change(expected);
    rig.Settings(text);
    EXPECT_TRUE(SameBytes(RecordOf(rig), BytesOf(expected))) << text;
  }
}

TEST(Settings, TheFirmwaresPolicyFillsInWhereTheySaySo) {
  for (const UINT8 policy : {0x5A, 0xA5}) {
    Rig rig;
    rig.config.policy = policy;
    rig.Start();
    const FUNCTIONAL_SWITCH s = rig.Switches();
    const bool odd = policy == 0xA5;
    EXPECT_THAT((std::array{s.CheckModelName, s.CheckVersion, s.AllowSameVersionUpdate, s.VerifyChecksum, s.ShowModelName,
                            s.ShowVersion, s.CompareBeforeWrite}),
                ElementsAre(odd, !odd, odd, !odd, odd, !odd, odd));
  }
}

// Only the force flags that the first text set go with it.
TEST(Settings, ASecondTextBuildsOnTheFirst) {
  Rig rig;
  rig.Start("[AC_Adapter]\nFlag=0\n[Platform_Check]\nFlag=2\n[ForceFlash]\nDXE=1\n[Others]\nSMIErrorRetry=9\nDisableCompare=1");
  rig.Settings("[Platform_Check]\nFlag=1\n[ForceFlash]\nDXE=0");
  const FUNCTIONAL_SWITCH s = rig.Switches();
  EXPECT_THAT((std::array{s.CheckAc, s.MultiModelName, s.FlashArea[3], s.CompareBeforeWrite, s.SMIErrorRetryCount}),
              ElementsAre(0, 1, 0, 0, 5));
}

// A key of a run's own conduct goes back to its default when the next text omits it; the others stay.
TEST(Settings, ASecondTextWithoutAKeyResetsOrKeepsIt) {
  const std::pair<const char*, bool> cases[] = {
      {"[Others]\nVerifyErrorRetry=7", true},
      {"[Others]\nSMIErrorRetryDelay=9", true},
      {"[Others]\nSMIErrorRetry=9", true},
      {"[Others]\nDisableSecureCapsuleFlash=1", true},
      {"[Region]\nBIOS=1", false},
      {"[Platform_Check]\nFlag=0", false},
      {"[FactoryCopy]\nRestore=1", false},
      {"[SecurityFlashFactoryUpdate]\nUpdateNvStorage=1", false},
  };
  const Bytes defaults = [] {
    Rig rig;
    rig.Start();
    rig.Settings("[none]");
    return RecordOf(rig);
  }();
  for (const auto& [text, resets] : cases) {
    Rig rig;
    rig.Start(text);
    const Bytes first = RecordOf(rig);
    EXPECT_NE(first, defaults) << text;
    rig.Settings("[none]");
    EXPECT_EQ(RecordOf(rig), resets ? defaults : first) << text;
  }
}

TEST(Settings, TheVariableReplacesTheTextOnce) {
  for (const UINTN padding : {0, 5000}) {
    Rig rig;
    rig.board.variables[u"FlashINISettings"] = ToBytes(Blanks(padding) + "[Others]\nSMIErrorRetry=1");
    rig.Start("[Others]\nSMIErrorRetry=2\n[Region]\nME=1");
    EXPECT_EQ(rig.Switches().SMIErrorRetryCount, 1);
    EXPECT_EQ(rig.Switches().ME, 0);
    rig.Settings("[Others]\nSMIErrorRetry=2");
    EXPECT_EQ(rig.Switches().SMIErrorRetryCount, 2);
  }
}

TEST(Settings, AVariableThatIsLostForLackOfMemoryStopsTheUpdateAndStaysForTheNext) {
  // The second allocation enlarges the buffer for a long variable, or keeps a text that is longer than the
  // last one.
  for (const std::string& padding : {Blanks(5000), "[Notes]\nText=" + Blanks(50) + "!\n"}) {
    SCOPED_TRACE(padding.size());
    Rig rig;
    rig.Start(kLogEverything);
    const Bytes text = ToBytes(padding + "[Region]\nGbE=1");
    rig.board.variables[u"FlashINISettings"] = text;
    rig.memory.allocations.failing = rig.memory.allocations.seen + 1;
    rig.Settings("[none]");
    EXPECT_EQ(rig.board.variables[u"FlashINISettings"], text);
    if (padding.size() < 4096) {
      EXPECT_THAT(rig.Log(), HasSubstr("<=== LoadOptionFromVariable (Settings not loaded)\n"));
    }
    EXPECT_FALSE(rig.Secure(rig.image));
    EXPECT_EQ(rig.Said(), "Error: The settings could not be loaded.\n");
    EXPECT_TRUE(rig.Untouched());
    rig.Settings("[none]");
    EXPECT_TRUE(rig.Secure(rig.image));
    EXPECT_EQ(rig.Blocks(), ".W..............");
    EXPECT_FALSE(rig.board.variables.contains(u"FlashINISettings"));
  }
}

Bytes Utf16(std::string_view text, bool big_endian = false) {
  Bytes wide;
  for (const char c : text) wide = wide + (big_endian ? Bytes{0, UINT8(c)} : Bytes{UINT8(c), 0});
  return wide;
}

TEST(Settings, ATextThatCannotBeReadStopsBothRoadsAndTheVariableStays) {
  const std::string region = "[Region]\r\nBIOS=1\r\n";
  const struct {
    Bytes text;
    bool readable;
  } cases[] = {
      {Bytes{0xFF, 0xFE} + Utf16(region), false},
      {Utf16(region), false},
      {Utf16(region, true), false},
      {ToBytes("[Region]\nBIOS=1\n") + Bytes{0} + ToBytes("[Others]\n"), false},
      {ToBytes("[Region]\rBIOS=1\r"), false},
      {ToBytes("[Region]\nBIOS=1\r"), false},
      {ToBytes("[Region]\nBIOS=1\n;end\r"), false},
      // A comment line is dropped whole, but an editor shows a lone CR as a line end.
      {ToBytes(";made by hand\r[Region]\rBIOS=1\r\n"), false},
      {ToBytes(";made by hand\r[Region]\nBIOS=1\n"), false},
      {ToBytes("[Region]\r\n;BIOS only\rBIOS=1\r\n"), false},
      {ToBytes(";[made] by hand\rplain words\n[Region]\nBIOS=1\n"), true},
      {ToBytes(";made by hand\r\r\n[Region]\r\nBIOS=1\r\n"), true},
      {ToBytes(region) + Bytes(3, 0), true},
      {ToBytes("; caf\xE9\n[Region]\nBIOS=1"), true},
  };
  const std::string bios_only = "........W...WW.W";
  for (const auto& c : cases) {
    for (const bool in_variable : {false, true}) {
      for (const bool secure : {false, true}) {
        SCOPED_TRACE(testing::Message() << &c - cases << (in_variable ? " variable" : " carried")
                                        << (secure ? " secure" : " shell"));
        Rig rig;
        if (in_variable) rig.board.variables[u"FlashINISettings"] = c.text;
        const std::string carried = in_variable ? "[none]" : ToText(c.text);
        const bool written = secure ? rig.Launch(carried) == EFI_SUCCESS : (rig.Start(carried), rig.Shell(rig.image));
        EXPECT_EQ(written, c.readable);
        EXPECT_EQ(rig.Blocks(), c.readable ? bios_only : kNothingWritten);
        EXPECT_EQ(rig.CallsOf(0x15).empty(), !c.readable);
        EXPECT_EQ(rig.CallsOf(0x1B).empty(), !c.readable || !secure);
        EXPECT_EQ(rig.Sequence().empty(), !c.readable && !secure) << "the shell road asks the firmware nothing";
        EXPECT_EQ(rig.board.variables.contains(u"FlashINISettings"), in_variable && !c.readable);
        EXPECT_EQ(rig.Said().find("Error: The settings could not be loaded.\n") != std::string::npos, !c.readable);
      }
    }
  }
}

TEST(Filter, EachBitOverrulesItsOwnSetting) {
  const std::string everything =
      "[ForceFlash]\nALL=1\nBB_PEI=1\nLogo=1\nPassword=1\nOEM_NVS=1\nType#20=1\n[Region]\nBIOS=1\nGbE=1\nME=1\nDESC=1\n"
      "Platform_Data=1\n[SecurityFlashFactoryUpdate]\nUpdateNvStorage=1\nUpdateFactoryCopy=1\n[AC_Adapter]\nFlag=0\n"
      "BatteryCheck=1\n[Platform_Check]\nFlag=0\n[Bios_Version_Check]\nFlag=0\n[FlashComplete]\nAction=0\n"
      "[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\n[EngineeringErrorDisable]\nSkipSecureBootProtectionCheck=1";
#define AT(field) offsetof(FUNCTIONAL_SWITCH, field)
  const std::pair<UINT8, UINTN> cases[] = {
      // The feature as two octal digits: byte and bit.
      {000, AT(all)},
      {001, AT(FlashArea[0])},
      {006, AT(FlashArea[5])},
      {007, AT(FlashArea[15])},
      {010, AT(FlashArea[16])},
      {011, AT(FlashArea[0x20])},
      {015, AT(UpdateNvStorage)},
      {016, AT(UpdateFactoryCopy)},
      {020, AT(Bios)},
      {021, AT(GbE)},
      {022, AT(ME)},
      {023, AT(DESC)},
      {024, AT(PlatformData)},
      {047, AT(SkipSecureBootProtectionCheck)},
      {050, AT(CheckDc)},
      {051, AT(CheckAc)},
      {052, AT(CheckModelName)},
      {053, AT(CheckVersion)},
      {073, AT(Reboot)},
      {074, AT(OverrideReboot)},
  };
#undef AT
  Rig rig;
  rig.Start(everything);
  const Bytes unfiltered = RecordOf(rig);
  for (const auto& [feature, field] : cases) {
    SetFilter(rig, {255, 255, 255, 255, 255, 255, 255, 255});
    rig.config.filter.items[feature / 8] ^= 1 << feature % 8;
    rig.Start(everything);
    EXPECT_EQ(RecordOf(rig), Patched(unfiltered, field, {unfiltered[field] == 0})) << std::oct << +feature;
  }
}

TEST(Filter, ChecksEveryOptionOfACommandLine) {
  Rig rig;
  rig.Start();
  EXPECT_TRUE(rig.Call<bool>(u"ChkFilterTbl_Argv", u"-anything"));
  SetFilter(rig, {0x02, 0x02, 0, 0, 0x01});
  rig.Start();
  const std::pair<std::u16string, bool> cases[] = {
      {u"", true},
      {u" /AB  -b -FT:12 ", true},
      {u"-ft", false},
      {u"-ac", false},
      {u"-n", false},
      {u"ab", false},
      {u"-C", false},
      {u"-b\u0100 -all", false},
      {u"-b" + std::u16string(509, ' '), true},
      {u"-b" + std::u16string(510, ' ') + u"-all", false},
      {u"-bios", false},
      {u"-b /Zz", false},
  };
  for (const auto& [line, allowed] : cases) EXPECT_EQ(rig.Call<bool>(u"ChkFilterTbl_Argv", line.c_str()), allowed);
  EXPECT_THAT(rig.Said(), HasSubstr("Version 1.2y.00\n"));
  EXPECT_THAT(rig.Said(), EndsWith("Error command: /Zz (Not supports on current platform)\n\n"));
  rig.memory.allocations.failing = rig.memory.allocations.seen;
  EXPECT_FALSE(rig.Call<bool>(u"ChkFilterTbl_Argv", u"-all"));
}

TEST(Filter, ThePackagesListTakesWholeArgumentsOnly) {
  Rig rig;
  rig.Load();
  const auto passes = [&rig](const std::u16string& argument, const std::string& list) {
    const CHAR16* const argv[] = {u"program", u"-r", argument.c_str()};
    rig.Call(u"SetCmdLineArgument", UINTN{3}, +argv);
    return rig.Call<bool>(u"GetArguFilterStatus_Pkg", list.c_str());
  };
  EXPECT_TRUE(passes(u"-b", "-b -r"));
  EXPECT_FALSE(passes(u"-b", ""));
  EXPECT_FALSE(passes(u"-b -r", "-b -r"));
  EXPECT_FALSE(passes(std::u16string(70, 'x') + u"-all", "-r " + Repeat("x", 70)));
  EXPECT_FALSE(passes(u"-B", "-b -r"));
  EXPECT_THAT(rig.Said(), EndsWith("Error command: -B (Not supports on current package)\n"));
}

TEST(MultiImage, TheFirstEntryThatMatchesNamesTheFiles) {
  const std::pair<std::string, const CHAR16*> cases[] = {
      {"IO,C0,03,01,7.fd", u"7.fd||"},
      {"IO, c0 ,FFFF,1235 ,a,b,c", u"a|b|c"},
      {"IO,C0,FFFFFFFF,35,a", u"last||"},
      {"IO,C0,0000FF,C0,a", u"last||"},
      {"IO", u"last||"},
      // A condition that cannot be read holds nowhere; a mask of 0 that is written out holds everywhere.
      {"IO,C0,C0", u"last||"},
      {"IO,C0,0xFF,0x35,a", u"last||"},
      {"IO,C0,C0,0G,a", u"last||"},
      {"IO, ,C0,00,a", u"last||"},
      {"IO,C0,00,00,any", u"any||"},
      // An empty port or mask holds nowhere, but any other empty number is 0.
      {"IO,C0, ,00,a", u"last||"},
      {"IO,C0,00, ,any", u"any||"},
      {"PCI, ,1F,2,8,FFFF0000,01060000,a", u"a||"},
      {"PCI,0,1F,2,8,FFFF0000,01060000,a", u"a||"},
      {"PCI,0, , , ,FFFF0000,01060000,a", u"a||"},
      {"PCI,0,1F,2,8,0000F000, ,any", u"any||"},
      {"PCI,0,1F,2,8, ,0,a", u"last||"},
      {"PCI,0,1F,2,8,0000F000", u"last||"},
      {"PCI,0x0,1F,2,8,FFFF0000,01060000,a", u"last||"},
      {"PCI,0,1F,2,8,0,0,any", u"any||"},
      {"MPCIIO,1,IO-C0-0xFF-0x35,a", u"last||"},
      {"io,C0,03,01,a", u"last||"},
      {"PCI,0,1F,2,8,FFFF0000,01060000,a,,c", u"a|c|"},
      {"PCI,0,1F,2,8,FFFF0000,01060000,a, ,c", u"a||c"},
      {"PCI,0,1F,3,8,0,0,unreadable", u"last||"},
      {"MPCIIO,2,PCI-0-1F-2-8-FF-77,IO-C0-0100-0000,9.fd,ME.fd", u"9.fd|ME.fd|"},
      {"MPCIIO,1,IO-C0-03,a", u"last||"},
      {"MPCIIO,FFFFFFFE,IO-C0-03-01,a", u"last||"},
      {"MPCIIO,1,IO-C0-03-01", u"last||"},
      {"MPCIIO,1,IO-C0-03-01,a", u"a||"},
      {"ID,KESTREL-2,a", u"a||"},
      {"ID,Kest,a", u"last||"},
      {"OS,32,a", u"last||"},
      {"IO,C0,03," + Blanks(250) + "01,a.fd", u"a.fd||"},
      // A number too large for its field holds nowhere; leading zeros do not count.
      {"IO,100C0,03,01,a", u"last||"},
      {"IO,000C0,03,01,a", u"a||"},
      {"PCI,100,1F,2,8,0,0,a", u"last||"},
      {"PCI,000,01F,002,008,0,0,any", u"any||"},
      {"IO,C8,FFFFFFFF,1FFFFFFFF,a", u"last||"},
      {"IO,C8,FFFFFFFF,0FFFFFFFF,a", u"a||"},
      // Only a mask of eight digits reads and keeps the upper half.
      {"IO,C4,FFFFFFFF,A5001235,a", u"a||"},
      {"IO,C0,03,01,seven\nFD#00=ID,Kestrel,zero", u"zero||"},
  };
  for (const auto& [entry, names] : cases) {
    Rig rig;
    rig.board.ports[0xC0] = 0x1235;
    rig.board.ports[0xC4] = 0xA5001235;
    rig.board.ports[0xC8] = 0xFFFFFFFF;
    rig.board.pci[0x1F0208] = 0x01060102;
    rig.board.pci[0] = 0x01068086;
    rig.Start("[MULTI_FD]\nFlag=1\nFD#99=ID,Kestrel,last\nFD#07=" + entry);
    const FUNCTIONAL_SWITCH s = rig.Switches();
    const auto chosen =
        Text16<200>::Formatted(u"%s|%s|%s", s.MFDFileBios.Get().View(), s.MFDFileMe.Get().View(), s.MFDFileIni.Get().View());
    EXPECT_EQ(chosen.View(), names) << entry;
  }
}

}  // namespace
