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
  for (const sim::Call& call : rig.calls) {
    if (call.function != 0x17 && call.function != 0x1B && call.function != 0x15 && call.function != 0x21 && call.function != 0x20)
      continue;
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

Bytes Bios(const Rig& rig) { return Part(rig.image, rig.image.size() / 2, rig.image.size() / 2); }
Bytes Gbe(const Rig& rig) { return Part(rig.image, rig.image.size() / 16, rig.image.size() / 16); }

const std::string kNoEc = "Error: An EC update was asked for, and the input has no EC image.\n";
const std::string kNotWithBios = "Error: An EC image goes only with the BIOS region.\n";
const std::string kEcOnly = "Error: An EC-only update was asked for, and the input is a secure firmware image.\n";
constexpr std::string_view kBiosRegion = "........W...WW.W";

TEST(EcUpdate, AnEcPartIsCheckedTakenAndSentOrTheUpdateIsRefusedBeforeTheFirstWrite) {
  const Change ec_only = [](auto& s) { s.UpdateEc = 1; };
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
      {"shell, split off a full image",
       true,
       {},
       {},
       [](auto& r) { return kEc128 + r.image; },
       {},
       kWholeUpdate,
       "21 15*12 20",
       kEc128,
       ""},
      {"shell, an older firmware asks before the write as well",
       true,
       {.version = 0x1805},
       {},
       [](auto& r) { return kEc128 + r.image; },
       {},
       kWholeUpdate,
       "21 15*12 21 20",
       kEc128,
       ""},
      {"shell, a part larger than the EC's ROM",
       true,
       {.ec_part = 0},
       {},
       [](auto& r) { return kEc128 + r.image; },
       {},
       kNothingWritten,
       "21",
       {},
       ""},
      {"shell, no EC part", true, {}, {}, [](auto& r) { return r.image; }, {}, kNothingWritten, "", {}, kNoEc},
      {"shell, a region image without BIOS",
       true,
       {.ini = "[Region]\nGbE=1", .block = 2 * kBlock},
       {},
       [](auto& r) { return kEc64 + Gbe(r); },
       {},
       kNothingWritten,
       "17",
       {},
       kNotWithBios},
      {"shell, the region image's EC part is the one that fits",
       true,
       {.ini = "[Region]\nBIOS=1"},
       {},
       [](auto& r) { return kEc64 + Bios(r); },
       {},
       kBiosRegion,
       "17 21*2 15*4 20",
       kEc64,
       ""},
      {"shell, an EC container cut short",
       true,
       {.change = {}},
       {},
       [](auto& r) { return Part(SecurePackage(r.image, kEc64), 0, 32 + 20 + 2 * 24 + r.image.size() + kEc64.size() - 1); },
       {},
       kNothingWritten,
       "",
       {},
       "Error: The file ends inside its EC image.\n"},
      {"shell, an EC-only update of the application file",
       true,
       {.change = ec_only},
       {},
       [](auto& r) { return SecurePackage(r.image, kEc64); },
       {},
       kNothingWritten,
       "",
       {},
       kEcOnly},
      {"shell, the same after the front end's own check",
       true,
       {.change = [](auto& s) { s.UpdateEcWithPercentage = 1; }},
       CheckFirst,
       [](auto& r) { return SecurePackage(r.image); },
       {},
       kNothingWritten,
       "",
       {},
       kEcOnly},
      {"secure, the same after the front end's own check",
       false,
       {.change = ec_only},
       CheckFirst,
       [](auto& r) { return r.image; },
       {},
       kNothingWritten,
       "",
       {},
       kEcOnly},
      {"secure, a record set again after the check asks anew",
       false,
       {.change = ec_only},
       [](Rig& r) { CheckFirst(r), r.Switch([](auto& s) { s.UpdateEc = 0; }); },
       [](auto& r) { return r.image; },
       {},
       kWholeUpdate,
       "1B*16 15*12",
       {},
       ""},
      {"secure, split off a full image",
       false,
       {},
       {},
       [](auto& r) { return kEc128 + r.image; },
       {},
       kWholeUpdate,
       "21 1B*48 15*12 20*2",
       kEc128,
       ""},
      {"secure, an older firmware",
       false,
       {.version = 0x1805},
       {},
       [](auto& r) { return kEc128 + r.image; },
       {},
       kWholeUpdate,
       "21 1B*48 15*12 20*3",
       kEc128 + Bytes(64 * kKiB),
       ""},
      {"secure, the part replaces the one beside",
       false,
       {},
       {},
       [](auto& r) { return kEc64 + r.image; },
       kEc128,
       kWholeUpdate,
       "21*2 1B*32 15*12 20",
       kEc64,
       ""},
      {"secure, the one beside is sent without a carried one",
       false,
       {.change = {}},
       {},
       [](auto& r) { return r.image; },
       kEc64,
       kWholeUpdate,
       "21 1B*16 15*12 20",
       kEc64,
       ""},
      {"secure, a part larger than the EC's ROM",
       false,
       {.ec_part = 0},
       {},
       [](auto& r) { return Noise(256 * kKiB, 3) + r.image; },
       {},
       kNothingWritten,
       "21",
       {},
       ""},
      {"secure, a part of no EC size",
       false,
       {},
       {},
       [](auto& r) { return Noise(4 * kKiB, 3) + r.image; },
       {},
       kNothingWritten,
       "",
       {},
       "Error - EC File size error (0x1000)\n"},
      {"secure, a part of 96 KiB",
       false,
       {.version = 0x1807},
       {},
       [](auto& r) { return Noise(96 * kKiB, 3) + r.image; },
       {},
       kNothingWritten,
       "",
       {},
       "Error - EC File size error (0x18000)\n"},
      {"secure, no EC part", false, {}, {}, [](auto& r) { return r.image; }, {}, kNothingWritten, "", {}, kNoEc},
      {"secure, a region image without BIOS",
       false,
       {.ini = "[Region]\nGbE=1", .block = 2 * kBlock},
       {},
       [](auto& r) { return kEc64 + Gbe(r); },
       {},
       kNothingWritten,
       "17",
       {},
       kNotWithBios},
      {"secure, the full image's EC part is the one that fits",
       false,
       {.ini = "[Region]\nBIOS=1", .ec_part = 0, .block = 2 * kBlock},
       {},
       [](auto& r) { return kEc128 + Bios(r); },
       {},
       kBiosRegion,
       "17 21*2 17 21 1B*48 15*4 20",
       Part(kEc128, 0, 64 * kKiB),
       ""},
      {"secure, both EC parts fit",
       false,
       {.ini = "[Region]\nBIOS=1", .block = 2 * kBlock},
       {},
       [](auto& r) { return kEc128 + Bios(r); },
       {},
       kNothingWritten,
       "17 21*2",
       {},
       "Error: The input is an EC image with a full image, or one with a BIOS region image.\n"},
      {"secure, neither fits",
       false,
       {.ini = "[Region]\nBIOS=1", .ec_part = 0},
       {},
       [](auto& r) { return kEc128 + Bios(r); },
       {},
       kNothingWritten,
       "17 21",
       {},
       "Error: The input is neither an EC image with a full image nor one with a BIOS region image.\n"},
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
    // A refusal says only why; an update shows its progress.
    EXPECT_EQ(passed ? c.said : rig.Said(), c.said);
    EXPECT_EQ(passed && rig.Said().find("Error") != std::string::npos, false);
  }
}

}  // namespace
