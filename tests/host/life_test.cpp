// The life of one start: what each slot may do before it, after it and after the road that took it.
#include "tests/host/test.h"

namespace {

const std::string kNotStarted = "Error: The driver must be started before each update.\n";
const std::string kShutdownOverride = "[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\nAction=2";

bool CheckSecureImage(Rig& rig, const Bytes& file) { return rig.driver->ProtoIsSecureImageCheck(file.data(), file.size()); }

TEST(Life, ARoadRefusedForWantOfAStartLeavesTheGoodRoadBeforeIt) {
  for (const bool shell : {false, true}) {
    SCOPED_TRACE(shell ? "shell road" : "secure road");
    Rig rig;
    const auto road = [&rig, shell](const Bytes* input) {
      const UINT8* data = input != nullptr ? input->data() : nullptr;
      const UINT32 size = input != nullptr ? input->size() : 0;
      return (shell ? rig.driver->ProtoRunShellUpdate(data, size) : rig.driver->RunSecureUpdate(data, size, nullptr, 0)) ==
             EFI_SUCCESS;
    };
    rig.Start(kShutdownOverride);
    ASSERT_TRUE(rig.Secure(rig.image));
    rig.Forget();
    EXPECT_FALSE(road(&rig.image));
    EXPECT_FALSE(road(nullptr));
    EXPECT_EQ(rig.Said(), kNotStarted + kNotStarted);
    EXPECT_EQ(rig.Sequence(), "");
    EXPECT_EQ(rig.Finish(), "101");
    // With a start of its own, the road writes.
    rig.flash = rig.old;
    ASSERT_TRUE(rig.Init());
    rig.Settings(kShutdownOverride);
    EXPECT_TRUE(road(&rig.image));
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
    EXPECT_EQ(rig.Finish(), "101");
  }
}

TEST(Life, TheSecureRoadIsJudgedAboutItsOwnImageAfterAnEarlierCheck) {
  const Bytes other = Image(64 * kKiB, 5, "9.99", "Other");
  const struct {
    std::string ini;
    Arrange after_check;
    const char* said;
  } cases[] = {
      {"[CommonFlash]", [](Rig& r) { r.config.common_flash_allowed = 0; }, "Not allow flash.\nMessage Number: 0x00"},
      {"[CommonFlash]", [](Rig&) {}, ""},
      {"[Others]\nDisableSecureCapsuleFlash=1", [](Rig& r) { ASSERT_TRUE(CheckSecureImage(r, SecureImageMarker())); },
       "Not allow to flash secure BIOS on current platform.\n"},
      {"[Others]\nDisableSecureCapsuleFlash=1", [](Rig&) {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini + (*c.said != 0 ? ", refused" : ""));
    Rig rig;
    rig.Start(c.ini);
    // The front end checks readiness with another image shown.
    NEW_IMAGE_INFO info;
    ASSERT_EQ(rig.driver->GetImagePlatformInfo(other.data(), other.size(), &info), EFI_SUCCESS);
    ASSERT_TRUE(rig.driver->ProtoInitialSmi());
    c.after_check(rig);
    rig.Forget();
    const bool writes = *c.said == 0;
    EXPECT_EQ(rig.Secure(rig.image), writes);
    if (!writes) {
      EXPECT_EQ(rig.Said(), c.said);
    }
    EXPECT_EQ(rig.Blocks(), writes ? kWholeUpdate : kNothingWritten);
    for (const sim::LoggedCall& call : rig.CallsOf(0x44)) {
      EXPECT_THAT(ToText(call.request), HasSubstr("\5"
                                                  "2.00\377\6Kestrel\377\7Kestrel\377"));
    }
  }
}

TEST(Life, OnlyASwitchRecordThatIsTakenLiftsTheRefusalOfAnEcOnlyRequest) {
  for (const UINT32 revision : {0, 1}) {
    SCOPED_TRACE(revision);
    Rig rig;
    rig.Start();
    rig.Switch([](auto& s) { s.UpdateEc = 1; });
    ASSERT_TRUE(CheckSecureImage(rig, SecurePackage(rig.image)));
    FUNCTIONAL_SWITCH record = rig.Switches();
    record.Revision = revision;
    rig.driver->SetFunctionalSwitch(&record);
    rig.Forget();
    EXPECT_EQ(rig.Secure(rig.image), revision != 0);
    if (revision == 0) {
      EXPECT_EQ(rig.Said(), "Error: An EC-only update cannot take a secure firmware image.\n");
    }
    EXPECT_EQ(rig.Blocks(), revision != 0 ? kWholeUpdate : kNothingWritten);
  }
}

TEST(Life, ThePowerCheckPassesOnlyAfterAStart) {
  const struct {
    const char* name;
    Arrange arrange;
    bool passes;
  } cases[] = {
      {"loaded", [](Rig&) {}, false},
      {"a failed start",
       [](Rig& r) {
         r.config.faults = {{0x10}};
         EXPECT_FALSE(r.Init());
       },
       false},
      {"started", [](Rig& r) { ASSERT_TRUE(r.Init()); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.Load();
    c.arrange(rig);
    rig.Forget();
    EXPECT_EQ(rig.driver->CheckPwrStatus(), c.passes);
    EXPECT_EQ(rig.Said(), c.passes ? "" : "Error: The driver has not started.\n");
    EXPECT_EQ(rig.Sequence(), "");
  }
}

// Dovrin's firmware hears of the write before the EC's turn; a failed EC takes that report back.
TEST(Life, AFailedEcAfterDovrinHeardOfTheWriteLeavesAFailedWrite) {
  Rig rig;
  rig.config.maker = kVendorDovrin;
  rig.config.faults = {{0x20}};
  EXPECT_EQ(rig.Launch(kShutdownOverride, Bytes(64 * kKiB)), EFI_UNSUPPORTED);
  EXPECT_EQ(rig.CallsOf(0x16).at(0).request[12], 1);
  EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  EXPECT_EQ(rig.Finish(), "000");
}

}  // namespace
