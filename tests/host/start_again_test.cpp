// A second front end that starts the driver again with DriverInit alone finds nothing of the first: no
// settings text of its own comes in between to forget anything.
#include "tests/host/test.h"

namespace {

using namespace std::string_literals;

const std::string kLogName = "pemrox_1.00.27.log";
UINTN g_scripts;

void CountScript(const CHAR16*) { ++g_scripts; }

bool Query(Rig& rig) { return rig.Call<bool>(u"FuncCommand_query", u"saved.fd"); }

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

TEST(StartAgain, DriverInitAloneForgetsWhatTheEarlierFrontEndLeft) {
  const Bytes other = Image(64 * kKiB, 3, "3.00", "Other");
  const struct {
    const char* left;
    std::string ini;
    Arrange first;
    bool starts;
    Arrange second;
    UINT32 block = kBlock;
  } rows[] = {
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
      {"not a log that the front end switched on", "", [](Rig& r) { r.Call(u"SetEnableDbgLog", UINT8{2}); }, true,
       [](Rig& r) {
         ASSERT_TRUE(r.Secure(r.image));
         EXPECT_THAT(r.Log(), HasSubstr("<=== Initialize\n===> RunSecureUpdate"));
         EXPECT_THAT(r.Log(), Not(HasSubstr("KOLV Location")));
       }},
      {"the error code", "", [](Rig& r) { r.driver->SetErrorCode(5); }, true,
       [](Rig& r) { EXPECT_EQ(r.driver->GetErrorCode(), 0); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.left);
    Rig rig(SmallFlash(row.block));
    g_scripts = 0;
    rig.Start(row.ini);
    row.first(rig);
    ASSERT_EQ(rig.Init(), row.starts);
    rig.Forget();
    row.second(rig);
  }
}

}  // namespace
