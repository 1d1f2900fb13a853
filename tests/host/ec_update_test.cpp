// The EC parts of both roads: each is checked by 21h, taken and sent, or the update is refused before the
// first write.
#include "tests/host/test.h"

namespace {

const Bytes kEc64 = Noise(64 * kKiB, 3);
const Bytes kEc128 = Noise(128 * kKiB, 3);

// The calls that hand over, check, write or send: 17h, 1Bh, 15h, 21h and 20h, with runs counted.
std::string Steps(const Rig& rig) {
  std::string steps;
  std::string last;
  UINTN run = 0;
  const auto flush = [&] {
    steps += last.empty() ? "" : (steps.empty() ? "" : " ") + last + (run > 1 ? "*" + std::to_string(run) : "");
  };
  constexpr UINT32 kShown[] = {0x17, 0x1B, 0x15, 0x21, 0x20};
  for (const sim::Call& call : rig.calls) {
    if (std::ranges::find(kShown, call.function) == std::end(kShown)) continue;
    const std::string name = Text8<4>::Formatted(u"%02X", call.function).chars;
    if (name == last) {
      ++run;
      continue;
    }
    flush();
    last = name;
    run = 1;
  }
  flush();
  return steps;
}

struct Request {
  const char* ini = "";
  Change change = [](FUNCTIONAL_SWITCH& s) { s.UpdateEcWithBios = 1; };
  UINT16 version = 0x1808;
  UINT8 ec_part = 1;  // The size code of the EC's ROM.
  UINT32 block = kBlock;
};

// The front end runs the secure-image check on the application file itself.
void CheckFirst(Rig& rig) {
  const Bytes file = SecurePackage(rig.image);
  rig.driver->ProtoIsSecureImageCheck(file.data(), file.size());
}

// An EC image of that many KiB in front of the image, or of its BIOS region, or of the GbE region.
template <UINT32 kKib>
Bytes Front(const Rig& rig) {
  return Noise(kKib * kKiB, 3) + rig.image;
}
template <UINT32 kKib>
Bytes FrontOfBios(const Rig& rig) {
  return Noise(kKib * kKiB, 3) + Part(rig.image, rig.image.size() / 2, rig.image.size() / 2);
}
// Another model's image, or its BIOS region, behind the EC image.
Bytes FrontOfOther(const Rig& rig) { return kEc128 + Image(rig.image.size(), 2, "2.00", "Other"); }
Bytes FrontOfOtherBios(const Rig& rig) {
  return kEc64 + Part(FrontOfOther(rig), kEc128.size() + rig.image.size() / 2, rig.image.size() / 2);
}
Bytes FrontOfGbe(const Rig& rig) { return kEc64 + Part(rig.image, rig.image.size() / 16, rig.image.size() / 16); }

Bytes Alone(const Rig& rig) { return rig.image; }
Bytes Application(const Rig& rig) { return SecurePackage(rig.image, kEc64); }
Bytes CutShort(const Rig& rig) { return Part(Application(rig), 0, Application(rig).size() - 1); }

const std::string kNoEc = "Error: An EC update was asked for, and the input has no EC image.\n";
const std::string kNotWithBios = "Error: An EC image goes only with the BIOS region.\n";
const std::string kEcOnly = "Error: An EC-only update cannot take a secure firmware image.\n";
const std::string kBoth = "Error: The input may be an EC image with a full or with a BIOS region image.\n";
const std::string kNeither = "Error: The input is no EC image with a full or with a BIOS region image.\n";
constexpr std::string_view kBiosRegion = "........W...WW.W";

TEST(EcUpdate, AnEcPartIsCheckedTakenAndSentOrTheUpdateIsRefusedBeforeTheFirstWrite) {
  const Change ec_only = [](auto& s) { s.UpdateEc = 1; };
  const Change in_pieces = [](auto& s) { s.UpdateEcWithPercentage = 1; };
  const Arrange ask_anew = [](Rig& r) { CheckFirst(r), r.Switch([](auto& s) { s.UpdateEc = 0; }); };
  const Request bios = {.ini = "[Region]\nBIOS=1"};
  const Request gbe = {.ini = "[Region]\nGbE=1", .block = 2 * kBlock};
  const struct {
    const char* what;
    bool shell;
    Request request;
    Arrange after;
    std::function<Bytes(const Rig&)> input;
    Bytes beside;
    std::string_view blocks;
    const char* steps;
    Bytes sent;
    std::string said;
  } cases[] = {
      {"shell, split off a full image", true, {}, {}, Front<128>, {}, kWholeUpdate, "21 15*12 20", kEc128, ""},
      {"shell, an older firmware", true, {.version = 0x1805}, {}, Front<128>, {}, kWholeUpdate, "21 15*12 21 20", kEc128, ""},
      {"shell, the first firmware that checks early",
       true,
       {.version = 0x1806},
       {},
       Front<128>,
       {},
       kWholeUpdate,
       "21 15*12 20",
       kEc128,
       ""},
      {"shell, larger than the EC's ROM", true, {.ec_part = 0}, {}, Front<128>, {}, kNothingWritten, "21", {}, ""},
      {"shell, no EC part", true, {}, {}, Alone, {}, kNothingWritten, "", {}, kNoEc},
      // The model of a full image is judged once its EC size is settled; that of a region image before.
      {"shell, another model", true, {}, {}, FrontOfOther, {}, kNothingWritten, "21", {}, "Model name not match.\n"},
      {"shell, another model's BIOS region",
       true,
       bios,
       {},
       FrontOfOtherBios,
       {},
       kNothingWritten,
       "17 21",
       {},
       "Model name not match.\n"},
      {"shell, a region image without BIOS", true, gbe, {}, FrontOfGbe, {}, kNothingWritten, "17", {}, kNotWithBios},
      {"shell, read as a region image", true, bios, {}, FrontOfBios<64>, {}, kBiosRegion, "17 21*2 15*4 20", kEc64, ""},
      {"shell, an EC part as large as its buffer",
       true,
       {.ini = bios.ini, .ec_part = 5},
       {},
       FrontOfBios<2048>,
       {},
       kBiosRegion,
       "17 21*2 15*4 20",
       Noise(2048 * kKiB, 3),
       ""},
      {"shell, and one larger",
       true,
       {.ini = bios.ini, .ec_part = 6},
       {},
       FrontOfBios<4096>,
       {},
       kNothingWritten,
       "17",
       {},
       kNeither},
      {"shell, a container cut short",
       true,
       {.change = {}},
       {},
       CutShort,
       {},
       kNothingWritten,
       "",
       {},
       "Error: The file ends inside its EC image.\n"},
      {"shell, EC only", true, {.change = ec_only}, {}, Application, {}, kNothingWritten, "", {}, kEcOnly},
      {"shell, EC only, checked first",
       true,
       {.change = in_pieces},
       CheckFirst,
       Application,
       {},
       kNothingWritten,
       "",
       {},
       kEcOnly},
      {"secure, EC only, checked first", false, {.change = ec_only}, CheckFirst, Alone, {}, kNothingWritten, "", {}, kEcOnly},
      {"secure, with the BIOS in pieces, checked first",
       false,
       {.change = [](auto& s) { s.UpdateEcWithBiosAndPercentage = 1; }},
       CheckFirst,
       Alone,
       {},
       kWholeUpdate,
       "1B*16 15*12",
       {},
       ""},
      {"secure, the record set again", false, {.change = ec_only}, ask_anew, Alone, {}, kWholeUpdate, "1B*16 15*12", {}, ""},
      {"secure, split off a full image", false, {}, {}, Front<128>, {}, kWholeUpdate, "21 1B*48 15*12 20*2", kEc128, ""},
      {"secure, an older firmware",
       false,
       {.version = 0x1805},
       {},
       Front<128>,
       {},
       kWholeUpdate,
       "21 1B*48 15*12 20*3",
       kEc128 + Bytes(64 * kKiB),
       ""},
      {"secure, in front and beside", false, {}, {}, Front<64>, kEc128, kWholeUpdate, "21*2 1B*32 15*12 20", kEc64, ""},
      {"secure, beside and none carried", false, {.change = {}}, {}, Alone, kEc64, kWholeUpdate, "21 1B*16 15*12 20", kEc64, ""},
      {"secure, larger than the EC's ROM", false, {.ec_part = 0}, {}, Front<256>, {}, kNothingWritten, "21", {}, ""},
      {"secure, 4 KiB", false, {}, {}, Front<4>, {}, kNothingWritten, "", {}, "Error - EC File size error (0x1000)\n"},
      {"secure, 96 KiB",
       false,
       {.version = 0x1807},
       {},
       Front<96>,
       {},
       kNothingWritten,
       "",
       {},
       "Error - EC File size error (0x18000)\n"},
      {"secure, no EC part", false, {}, {}, Alone, {}, kNothingWritten, "", {}, kNoEc},
      {"secure, a region image without BIOS", false, gbe, {}, FrontOfGbe, {}, kNothingWritten, "17", {}, kNotWithBios},
      {"secure, read as a full image",
       false,
       {.ini = bios.ini, .ec_part = 0, .block = 2 * kBlock},
       {},
       FrontOfBios<128>,
       {},
       kBiosRegion,
       "17 21*2 17 21 1B*48 15*4 20",
       Part(kEc128, 0, 64 * kKiB),
       ""},
      {"secure, a flash without a BIOS region",
       false,
       {.ini = "[Region]\nBIOS=1\nME=1"},
       [](Rig& r) {
         r.config.regions = {{0, 0, kBlock}, {3, kBlock, kBlock}, {2, 4 * kBlock, 4 * kBlock}};
       },
       Front<64>,
       {},
       "....WWWW........",
       "17 21 17 21 1B*32 15*4 20",
       kEc64,
       ""},
      {"secure, both readings",
       false,
       {.ini = bios.ini, .block = 2 * kBlock},
       {},
       FrontOfBios<128>,
       {},
       kNothingWritten,
       "17 21*2",
       {},
       kBoth},
      {"secure, neither reading",
       false,
       {.ini = bios.ini, .ec_part = 0},
       {},
       FrontOfBios<128>,
       {},
       kNothingWritten,
       "17 21",
       {},
       kNeither},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(SmallFlash(c.request.block));
    rig.config.version = c.request.version;
    rig.config.ec_size_index = c.request.ec_part;
    rig.Start(c.request.ini);
    rig.Switch(c.request.change);
    if (c.after) c.after(rig);
    rig.Forget();
    const Bytes input = c.input(rig);
    const bool passed = c.shell ? rig.Shell(input) : rig.Secure(input, c.beside);
    EXPECT_EQ(passed, c.blocks != kNothingWritten);
    EXPECT_EQ(rig.Blocks(), c.blocks);
    EXPECT_EQ(Steps(rig), c.steps);
    EXPECT_TRUE(EcReceived(rig) == c.sent);
    // A refusal says only why; an update shows its progress, and no error.
    EXPECT_EQ(passed ? c.said : rig.Said(), c.said);
    EXPECT_EQ(passed && rig.Said().find("Error") != std::string::npos, false);
  }
}

}  // namespace
