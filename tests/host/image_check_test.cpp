// The tool's own model and version checks, which only the shell road runs.
#include "tests/host/test.h"

namespace {

using namespace std::string_literals;

constexpr const char* kOlder = "The version of ROM file is not newer than current BIOS.\n";
constexpr const char* kSame = "The version of ROM file is the same as current BIOS.\n";
constexpr const char* kBadMask = "The version format in [BIOSVersionFormat] invalid.\n";

constexpr const char* kNotWhole = "The flash does not yet hold this image whole: the update goes on.\n";

// An empty `refusal` means that the image is written.
void ExpectOutcome(Rig& rig, const Bytes& image, const std::string& refusal) {
  EXPECT_EQ(rig.Shell(image), refusal.empty());
  EXPECT_EQ(rig.CallsOf(0x15).empty(), !refusal.empty());
  EXPECT_THAT(rig.Said(), EndsWith(refusal));
}

// The firmware reports this version, whatever its flash holds.
void ReportVersion(Rig& rig, const std::string& version) {
  rig.after_answer = [version](UINT8 function, sim::Registers& r) {
    if (function != 0x11) return;
    auto* field = reinterpret_cast<CHAR16*>(r.rdi + 64);
    for (UINTN i = 0; i <= version.size(); ++i) field[i] = i < version.size() ? version[i] : 0;
  };
}

TEST(VersionCheck, ComparesByNumbersOrByMask) {
  const struct {
    const char *mask, *current, *next, *refusal;
  } cases[] = {
      {"", "1.5", "V1.05", kSame},
      {"", "1.2.0", "1.2", kOlder},
      {"", "1.2", "1.2.0", ""},
      {"", "1.9999", "1.10000", ""},
      {"", "1.10000", "1.9999", kOlder},
      {"", "A..2b7", "2", kSame},
      {"", "N/A", "0", ""},
      {"", "9", "", ""},
      {"DDDNNN", "XYZ123", "AB123", kSame},
      {"DDDNN.N", "12-5", "AB12.6", ""},
      {"NNTX", "12AC", "12aB", kSame},
      {"NNN", "12b", "12B", kOlder},
      {"NN", "12", "123", kBadMask},
      {"DDNN", "12", "1", kBadMask},
      {"Nn", "12", "13", kBadMask},
      {"NDN", "123", "124", kBadMask},
      {"NND", "12a", "12b", ""},
      {"DD", "b", "a", kOlder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask + " "s + c.current + " " + c.next);
    Rig rig;
    const Bytes next = Image(64 * kKiB, 2, c.next);
    // An equal version is refused where the flash holds the image already.
    rig.flash = c.refusal == kSame ? next : Image(64 * kKiB, 1, c.current);
    ReportVersion(rig, c.current);
    rig.config.policy = 0x03;
    rig.Start(*c.mask != 0 ? "[BIOSVersionFormat]\nBIOSVFEnable=1\nVersionFormat="s + c.mask : "");
    ExpectOutcome(rig, next, c.refusal);
    EXPECT_THAT(rig.Said(), Not(HasSubstr(kNotWhole)));
  }
}

// Where a firmware forbids the same version, a cut or a failed write may have left it in the flash with old
// blocks after it: the update then finishes the image. Only where the blocks that the plan writes hold it
// whole is the update refused, before the firmware hears of a flash.
TEST(VersionCheck, AnEqualVersionIsRefusedOnlyWhereTheFlashHoldsTheImageWhole) {
  const struct {
    const char* name;
    UINT8 policy;
    std::optional<UINTN> old_block;  // The flash holds the new image but this block.
    const char* said;                // kSame: refused.
    const char* calls;               // Up to the write notice.
    UINT32 failed_reads = 0;         // A block that cannot be read is not known to hold the image.
  } cases[] = {
      {"whole", 0x03, std::nullopt, kSame, "48 4C 14*12"},
      {"but a reserved block", 0x03, 9, kSame, "48 4C 14*12"},
      {"but the last open block", 0x03, 15, kNotWhole, "48 4C 14*12 1A:1,0 "},
      {"but the first block", 0x03, 0, kNotWhole, "48 4C 14 1A:1,0 "},
      {"whole, but not read", 0x03, std::nullopt, kNotWhole, "48 4C 14*6 1A:1,0 ", 6},
      {"the same version allowed", 0x07, 15, "", "48 4C 1A:1,0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const UINTN old_at = c.old_block.value_or(0) * kBlock;
    rig.flash = c.old_block ? Patched(rig.image, old_at, Part(rig.old, old_at, kBlock)) : rig.image;
    rig.config.policy = c.policy;
    rig.Start();
    rig.config.faults = {{0x14, 1, c.failed_reads}};
    const bool refused = c.said == kSame;
    EXPECT_EQ(rig.Shell(rig.image), !refused);
    // A refusal ends with the reads.
    EXPECT_EQ(rig.Sequence().substr(0, refused ? std::string::npos : std::string_view(c.calls).size()), c.calls);
    EXPECT_EQ(rig.CallsOf(0x15).size(), refused || !c.old_block ? 0 : 1);
    EXPECT_EQ(rig.Said().find(kNotWhole) != std::string::npos, c.said == kNotWhole);
    EXPECT_THAT(rig.Said(), EndsWith(refused ? kSame : ""));
  }
}

TEST(VersionCheck, TheFirmwareIsAskedFirstButDoesNotReplaceTheComparison) {
  const std::tuple<Arrange, const char*, const char*> cases[] = {
      {[](Rig&) {}, "1.00", ""},
      {[](Rig&) {}, "0.99", kOlder},
      {[](Rig& r) { r.config.version_verdict = 0; }, "2.00", "100%s \"no\" sir\n"},
      {[](Rig& r) {
         r.config.faults = {{0x45, 0}};
       },
       "2.00", "ULVIS 45h fail.\n"},
  };
  for (const auto& [arrange, version, refusal] : cases) {
    Rig rig;
    arrange(rig);
    rig.Start("[Bios_Version_Check]\nCheckByBios=1\nCheckByBiosErrorMessage=\"100%s \"no\" sir\"");
    ExpectOutcome(rig, Image(64 * kKiB, 2, version), refusal);
  }
}

TEST(ModelCheck, GoesByTheImageOrByTheList) {
  const std::string bios = "\n[Region]\nBIOS=1";
  const std::pair<std::string, const char*> cases[] = {
      {"Flag=1", "Model name not match.\n"},        {"Flag=0", ""},
      {"Flag=2\nPlatformName7=Kestrel", ""},        {"Flag=2\nPlatformName1=kestrel", "No matched ID in [Platform_Check].\n"},
      {"Flag=1" + bios, "Model name not match.\n"}, {"Flag=0" + bios, ""},
  };
  for (const auto& [ini, refusal] : cases) {
    SCOPED_TRACE(ini);
    Rig rig;
    rig.Start("[Platform_Check]\n" + ini);
    const Bytes image = Image(64 * kKiB, 2, "2.00", "kestrel");
    ExpectOutcome(rig, ini.ends_with(bios) ? Part(image, 8 * kBlock, 8 * kBlock) : image, refusal);
    EXPECT_EQ(rig.CallsOf(0x1B).size(), ini.starts_with("Flag=0") ? 16 : 0) << "only an unchecked image goes to the firmware";
  }
}

TEST(Varn, AsksTheUser) {
  const char* cancelled = "Press any key to exit\n\nROM update not performed\n\n";
  const struct {
    const char *version, *model;
    const CHAR16* option;
    std::u16string keys;
    const char *prompt, *refusal;
  } cases[] = {
      {"2.00", "Kestrel", nullptr, u"Y", "replace \"1.00\" BIOS with \"2.00\" BIOS\n", ""},
      {"2.00", "Kestrel", nullptr, u"n ", "About to replace Varn System\n", cancelled},
      {"0.50", "Kestrel", nullptr, u"y", "to an older version.\n", ""},
      {"1.00", "Kestrel", nullptr, u"yC", "Upgrade will have no effect\n", ""},
      {"1.00", "Kestrel", nullptr, u"yy ", "Upgrade will have no effect\n", cancelled},
      {"0.50", "Kestrel", u"SetNopause_Varn", u"", "", ""},
      {"2.00", "Owl", nullptr, u" ", "  Cannot use a \"Owl\" BIOS ## ", "=#\n"},
      {"2.00", "Owl", nullptr, u" ", "  In a \"Kestrel\"  ## ", "=#\n"},
      {"2.00", "Owl", u"SetForcetype_Varn", u"y", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    rig.config.maker = 0x6A11;
    rig.console.keys.assign(c.keys.begin(), c.keys.end());
    rig.Start();
    if (c.option != nullptr) rig.Call(c.option);
    ExpectOutcome(rig, Image(64 * kKiB, 2, c.version, c.model), c.refusal);
    EXPECT_THAT(rig.Said(), HasSubstr(c.prompt));
    EXPECT_THAT(rig.console.keys, IsEmpty());
  }
}

TEST(Prompts, AQuestionTakesOnlyAKeyPressedAfterIt) {
  const char* exited = "(Y/N)\n\n                Exit by user.\n";
  const char* cancelled = "ERROR: BIOS update cancelled by user\nPress any key to exit\n\nROM update not performed\n\n";
  const struct {
    UINT16 maker;
    const char* version;
    std::u16string waiting, keys;
    UINTN repeats;
    const char* end;  // Empty when the image is written.
  } cases[] = {
      {0, "2.00", u"y", u"n", 0, exited},
      {0, "2.00", u"yyyy", u"Y", 0, ""},
      {0, "2.00", u"", u"y", 3, ""},
      {0x6A11, "0.50", u"Y", u"n ", 0, cancelled},
      {0x6A11, "0.50", u"", u"Yy", 0, ""},
      // The key held at the maker's question does not answer the next one; a wait for any key takes what waits.
      {0x6A11, "2.00", u"", u"yn", 2, exited},
      {0x6A11, "0.50", u"", u"n", 1, cancelled},
      {0x6A11, "1.00", u"y", u"yyy", 0, cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig rig;
    if (c.maker != 0) rig.config.maker = c.maker;
    rig.Start();
    rig.Switch([](auto& s) { s.Confirm = 1; });
    rig.console.waiting.assign(c.waiting.begin(), c.waiting.end());
    rig.console.keys.assign(c.keys.begin(), c.keys.end());
    rig.console.repeats = c.repeats;
    const bool written = *c.end == 0;
    const Bytes image = Image(64 * kKiB, 2, c.version, "Kestrel");
    EXPECT_EQ(rig.Shell(image), written);
    EXPECT_EQ(rig.Blocks(image), written ? kWholeUpdate : kNothingWritten);
    EXPECT_EQ(rig.CallsOf(0x15).empty(), !written);
    EXPECT_THAT(rig.Said(), EndsWith(written ? "" : c.end));
    EXPECT_THAT(rig.console.keys, IsEmpty());
  }
}

}  // namespace
