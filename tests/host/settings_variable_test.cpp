// The settings variable directs the update that it asks for until that update has ended well, and only
// when boot-time code set it.
#include "tests/host/test.h"

namespace {

constexpr const CHAR16* kVariable = u"FlashINISettings";
const std::string kCarried = "[Region]\nGbE=1";
constexpr std::string_view kCarriedPlan = ".W..............";
constexpr std::string_view kBiosOnly = "........W...WW.W";
constexpr std::string_view kBoth = ".W......W...WW.W";
const std::string kCameFromVariable = "The settings came from FlashINISettings, which stays for the next run.\n";
const std::string kPlanted = "Error: The settings could not be loaded.\n"
                             "FlashINISettings can be set by the running OS, so it was deleted unused.\n"
                             "Set it again in the shell without -rt, or run again for the carried settings.\n";

const Bytes kBiosText = ToBytes("[Region]\nBIOS=1");

bool UpdateBy(Rig& rig, bool secure) {
  if (secure) return rig.Launch(kCarried) == EFI_SUCCESS;
  rig.Load();
  if (!rig.Init()) return false;
  rig.Settings(kCarried);
  return rig.Shell(rig.image);
}

// Attributes 3 are non-volatile and boot-time only; 7 adds runtime access, which the running OS has.
TEST(SettingsVariable, IsTakenOnlyWithoutRuntimeAccess) {
  const struct {
    UINT32 attributes;
    Bytes text;
    bool taken;
  } cases[] = {
      {3, kBiosText, true},   // As the shell's setvar -nv -bs sets it.
      {2, kBiosText, true},   // setvar -bs
      {7, kBiosText, false},  // setvar -nv -bs -rt
      {6, kBiosText, false},  // setvar -bs -rt
      {7, Bytes{0xFF, 0xFE, '[', 0, 'R', 0}, false},
  };
  for (const auto& c : cases) {
    for (const bool secure : {true, false}) {
      SCOPED_TRACE(testing::Message() << &c - cases << (secure ? " secure" : " shell"));
      Rig rig;
      rig.board.variables[kVariable] = c.text;
      rig.board.attributes[kVariable] = c.attributes;
      EXPECT_EQ(UpdateBy(rig, secure), c.taken);
      EXPECT_EQ(rig.Blocks(), c.taken ? kBiosOnly : kNothingWritten);
      EXPECT_EQ(rig.CallsOf(0x15).empty() && rig.CallsOf(0x1B).empty(), !c.taken);
      EXPECT_FALSE(rig.board.variables.contains(kVariable));
      EXPECT_EQ(rig.Said().find(kPlanted) != std::string::npos, !c.taken);
      // The next run has the carried settings.
      EXPECT_TRUE(UpdateBy(rig, secure));
      EXPECT_EQ(rig.Blocks(), c.taken ? kBoth : kCarriedPlan);
    }
  }
}

Arrange Failing(const Fault& fault) {
  return [=](Rig& rig) { rig.config.faults = {fault}; };
}

// Whatever ended the first run, the second repeats its request, and only a good end deletes the variable.
TEST(SettingsVariable, StaysUntilARoadThatItDirectedEndsWell) {
  const struct {
    const char* name;
    bool secure;
    Arrange arrange;
  } cases[] = {
      {"no adapter", true, [](Rig& r) { r.config.adapter = 0; }},
      {"1Bh refuses", true, Failing({0x1B, 0x30})},
      {"a write fails", true, Failing({0x15})},
      {"a write fails", false, Failing({0x15})},
      {"no low page", false, [](Rig& r) { r.memory.low_pages_gone = true; }},
  };
  for (const auto& c : cases) {
    for (const bool in_variable : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (c.secure ? " secure" : " shell") << (in_variable ? "" : " carried"));
      Rig rig;
      if (in_variable) rig.board.variables[kVariable] = kBiosText;
      c.arrange(rig);
      EXPECT_FALSE(UpdateBy(rig, c.secure));
      EXPECT_TRUE(rig.Untouched());
      EXPECT_EQ(rig.board.variables.contains(kVariable), in_variable);
      // The run was refused or failed, and says where its settings came from.
      EXPECT_EQ(rig.Said().find(kCameFromVariable) != std::string::npos, in_variable);

      rig.config.adapter = 1;
      rig.config.faults = {};
      rig.memory.low_pages_gone = false;
      rig.Forget();
      if (c.secure) {
        EXPECT_EQ(rig.Launch(kCarried), EFI_SUCCESS);
      } else {
        // A new start of the same driver takes the variable again.
        ASSERT_TRUE(rig.Init());
        rig.Settings(kCarried);
        EXPECT_TRUE(rig.Shell(rig.image));
      }
      EXPECT_EQ(rig.Blocks(), in_variable ? kBiosOnly : kCarriedPlan);
      EXPECT_FALSE(rig.board.variables.contains(kVariable));
      EXPECT_THAT(rig.Said(), Not(HasSubstr(kCameFromVariable)));
    }
  }
}

const std::string kHowToDelete = "To delete it, type in the shell:\n"
                                 "  dmpstore -d FlashINISettings -guid 382AF2BB-FFFF-ABCD-AAEE-CCE099338877\n";

UINTN Count(const std::string& text, const std::string& line) {
  UINTN count = 0;
  for (UINTN at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// Settings that make every run refuse would keep the user from any update while the variable holds them, so
// each run that the variable directed and that did not end well says, once, how to delete it.
TEST(SettingsVariable, EachRunThatItLeavesSaysOnceHowToDeleteIt) {
  const struct {
    const char* name;
    Bytes text;
    UINT32 attributes;
    Arrange arrange;
    bool updates;
    bool updates_carried;  // With the same text carried, and no variable.
  } cases[] = {
      {"an ME update that the launcher cannot run", ToBytes("[UpdateOEMME]\nMEFileName=me.bin"), 3, {}, false, false},
      {"a text in UTF-16", Bytes{0xFF, 0xFE, '[', 0, 'R', 0}, 3, {}, false, false},
      {"a carried image without a version table", kBiosText, 3, [](Rig& r) { r.image = Noise(64 * kKiB, 2); }, false, false},
      {"no adapter", kBiosText, 3, [](Rig& r) { r.config.adapter = 0; }, false, false},
      {"a failed write", kBiosText, 3, [](Rig& r) { r.config.faults = {{0x15}}; }, false, false},
      {"a text that writes", kBiosText, 3, {}, true, true},
      {"a text that the running OS could have set", kBiosText, 7, {}, false, true},
  };
  for (const auto& c : cases) {
    for (const bool in_variable : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (in_variable ? "" : ", carried"));
      Rig rig;
      if (c.arrange) c.arrange(rig);
      if (in_variable) {
        rig.board.variables[kVariable] = c.text;
        rig.board.attributes[kVariable] = c.attributes;
      }
      EXPECT_EQ(rig.Launch(in_variable ? kCarried : ToText(c.text)) == EFI_SUCCESS, in_variable ? c.updates : c.updates_carried);
      const bool stays = in_variable && c.attributes == 3 && !c.updates;
      EXPECT_EQ(Count(rig.Said(), kCameFromVariable + kHowToDelete), stays ? 1 : 0);
      EXPECT_EQ(rig.board.variables.contains(kVariable), stays);
    }
  }
}

}  // namespace
