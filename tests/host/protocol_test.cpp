#include <sstream>

#include "tests/host/test.h"

namespace {

TEST(NameTable, EveryNameHasItsOwnFunction) {
  std::istringstream names(
      "DriverInit SetShellCurDir SetEnableDbgLog LoadFileToBuffer BufferToFile SetApplicationName SetPackageStatus "
      "GetPackageStatus SetForceit_Varn SetForcetype_Varn SetNopause_Varn GetDispPlatformNew GetDispVersionNew "
      "SetKolvInfo_FD GetKolvInfo_FD SetCommand_Edt GetEnableStatus_Edt ProcUpdCommand_Edt SetCmdLineArgument "
      "GetArguFilterStatus_Pkg SetCommand_AB SetCommand_AC SetCommand_ACB PrintUtilityHdr_Launcher "
      "PrintUtilityHdr_Efi SetImageHandle_Launcher ChkFilterTbl_Argv DisplayUsage SetCommand_mfg FuncUlvis_19h "
      "SetCommand_g GetStatus_cmdg SetCommand_r SetCommand_s SetCommand_n SetCommand_c FuncUlvis_1Fh "
      "FuncUlvis_16h SetStatus_16h SetCommand_pq SetCommand_pr FuncCommand_query ExplainFailedUpdate");
  Rig rig;
  rig.Load();
  std::set<void*> functions;
  for (std::string name; names >> name;) functions.insert(rig.driver->GetFunctionByName(Text16<64>::From(name.c_str()).chars));
  EXPECT_EQ(functions.size(), 43);
  EXPECT_FALSE(functions.contains(nullptr));
}

std::string Box(const std::string& request) {
  return "// \r\n// Engineering Warning\r\n// \r\n +---------+\r\n |not found| ptr (" + request + ")\r\n +---------+\r\n\r\n";
}

TEST(NameTable, IgnoresCaseAndFallsBackToAPrefixExceptForSetters) {
  // A request, and the whole name it resolves to, or null.
  const std::pair<const CHAR16*, const CHAR16*> cases[] = {
      {u"dRIVERiNITnow", u"DriverInit"},
      {u"FuncUlvis_1Fh and more", u"FuncUlvis_1Fh"},
      {u"setcommand_acb", u"SetCommand_ACB"},
      {u"SETCOMMAND_EDT", u"SetCommand_Edt"},
      {u"SetCommand_ACBx", nullptr},
      {u"SetCommand_ACDC", nullptr},
      {u"SetCommand_skipsbp", nullptr},
      {u"SetCommand_gbe", nullptr},
      {u"Driver", nullptr},
  };
  Rig rig;
  rig.Load();
  const auto find = rig.driver->GetFunctionByName;
  for (const auto& [request, name] : cases) {
    void* const expected = name == nullptr ? nullptr : find(name);
    rig.console.output.clear();
    const std::string narrow(Text8<64>::From(request).View());
    EXPECT_EQ(find(request), expected) << narrow;
    EXPECT_EQ(rig.console.output, name == nullptr ? Box(narrow) : "") << narrow;
    EXPECT_EQ(rig.Sequence(), "") << narrow;
  }
  EXPECT_EQ(find(nullptr), nullptr);
}

TEST(Protocol, NamesItselfAndKeepsAnErrorCode) {
  Rig rig;
  rig.Load();
  const auto& [guid, instance] = rig.images.driver->protocols.back();
  ASSERT_EQ(guid, EFI_COMPONENT_NAME_PROTOCOL::kGuid);
  const auto* component = static_cast<const EFI_COMPONENT_NAME_PROTOCOL*>(instance);
  const CHAR16* name = nullptr;
  EXPECT_EQ(component->GetDriverName(component, "fra", &name), EFI_UNSUPPORTED);
  EXPECT_EQ(component->GetDriverName(component, nullptr, &name), EFI_INVALID_PARAMETER);
  EXPECT_EQ(component->GetDriverName(component, "eng", &name), EFI_SUCCESS);
  EXPECT_EQ(TextOf(name), u"1.00.14.02");

  EXPECT_EQ(rig.driver->GetErrorCode(), 0);
  rig.driver->SetErrorCode(5);
  EXPECT_EQ(rig.driver->GetErrorCode(), 0x80000005);
}

TEST(Protocol, TheSwitchRecordCrossesAsFarAsBothRevisionsReach) {
  const std::vector<std::pair<UINTN, UINTN>> copied[] = {{}, {{4, 0x13F}}, {{4, 0x145}}, {{4, 0x347}, {0x34D, 0x4CF}}};
  for (UINT32 revision = 0; revision <= 3; ++revision) {
    Rig rig;
    rig.Start();
    const auto record = [revision](UINT8 filler) { return Patched(Bytes(0x4CF, filler), 0, Le32(revision)); };
    Bytes sent = record(0x77), received = record(0xEE), expected = record(0xEE);
    rig.driver->SetFunctionalSwitch(reinterpret_cast<FUNCTIONAL_SWITCH*>(sent.data()));
    rig.driver->GetFunctionalSwitch(reinterpret_cast<FUNCTIONAL_SWITCH*>(received.data()));
    for (const auto& [begin, end] : copied[revision]) expected = Patched(expected, begin, Bytes(end - begin, 0x77));
    EXPECT_EQ(received, expected) << revision;
    EXPECT_EQ(+rig.Switches().VendorID, revision >= 2 ? 0x7777 : 0x6A15);
  }
}

TEST(Protocol, OnlyAForcedInitialisationBringsTheDefaultsBack) {
  Rig rig;
  rig.Start("[Others]\nSMIErrorRetry=9");
  FUNCTIONAL_SWITCH switches = rig.Switches();
  rig.driver->InitAndGetFunctionalSwitch(&switches, false);
  EXPECT_EQ(switches.SMIErrorRetryCount, 9);
  rig.driver->InitAndGetFunctionalSwitch(&switches, true);
  EXPECT_EQ(switches.SMIErrorRetryCount, 5);
}

TEST(Protocol, WarningsAreCentredAndThePauseWaits) {
  Rig rig;
  rig.Start("[AC_Adapter]\nLauncherAcWarning=W\n[FlashComplete]\nPause=1\n[MessageStringTable]\nw=\"ab\\r\\n\\r\\n" +
            Repeat("x", 90) + "\"");
  EXPECT_EQ(rig.Take(rig.driver->GetLauncherAcWarning()), Blanks(39) + "ab" + Blanks(38) + "\n" + Repeat("x", 79) + "\n");
  EXPECT_EQ(rig.Take(rig.driver->GetSecurityAcWarning()), Blanks(23) + "Please do not remove the AC power!" + Blanks(22) + "\n");
  rig.console.keys = {u'k'};
  rig.driver->PauseAfterFlash();
  EXPECT_EQ(rig.console.output, "\r\n" + Blanks(27) + "Press any key to continue...  ");
  EXPECT_EQ(rig.Sequence(), "1F:5 1F:6");
  EXPECT_THAT(rig.console.keys, IsEmpty());
}

TEST(Identity, IsReadOnlyInsideTheImage) {
  Rig rig;
  rig.Start();
  const Bytes table = VersionTable("1.2.3", "Merlin");
  NEW_IMAGE_INFO info{};
  for (UINTN size = 0; size <= table.size(); ++size) {
    const Bytes cut = Part(table, 0, size);
    EXPECT_EQ(rig.driver->GetImagePlatformInfo(cut.data(), size, &info), size > 0x26 ? EFI_SUCCESS : EFI_UNSUPPORTED);
    EXPECT_EQ(rig.Call<bool>(u"SetKolvInfo_FD", static_cast<const void*>(cut.data()), static_cast<UINT32>(size)), size >= 5);
  }
  EXPECT_EQ(info.Version.View(), u"1.2.3");
  EXPECT_EQ(info.ModelName.View(), u"Merlin");
  EXPECT_EQ(TextOf(rig.Call<CHAR16*>(u"GetDispVersionNew")), u"1.2.3");
  EXPECT_EQ(TextOf(rig.Call<CHAR16*>(u"GetDispPlatformNew")), u"Merlin");
}

TEST(Identity, AModelListReplacesWhatIsShown) {
  for (const auto& [second, shown] : {std::pair{"Kestrel", u"Kestrel v2"}, {"kestrel", u"Owl v3"}}) {
    Rig rig;
    rig.Start(std::string("[Platform_Check]\nFlag=2\nPlatformName1=Hawk\nPlatformName20=Owl\nPlatformName2=") + second +
              "\n[PlatformVersion]\nFlag=1\nVersion2=v2\nVersion20=v3");
    CHAR16 *platform = nullptr, *version = nullptr;
    rig.Call(u"GetKolvInfo_FD", &platform, &version);
    EXPECT_EQ(std::u16string(platform) + u" " + version, shown);
  }
}

TEST(Identity, TheTwoMarkersAreFoundApart) {
  Rig rig;
  rig.Start();
  rig.Switch([](auto& s) { s.UpdateEc = 1; });
  const auto check = [&rig](const Bytes& file) { return rig.driver->ProtoIsSecureImageCheck(file.data(), file.size()); };
  CHAR8 version[16];
  EXPECT_FALSE(check(ToBytes("Q#EFI#DRV_0123456789abcdefgh") + Patched(SecureImageMarker(), 0, {'#'})));
  EXPECT_TRUE(rig.driver->GetImageDriverVersion(version));
  EXPECT_STREQ(version, "0123456789abcde");
  EXPECT_EQ(rig.Switches().UpdateEc, 1);
  EXPECT_TRUE(check(SecureImageMarker()));
  EXPECT_FALSE(rig.driver->GetImageDriverVersion(version));
  EXPECT_EQ(rig.Switches().UpdateEc, 0);
}

}  // namespace
