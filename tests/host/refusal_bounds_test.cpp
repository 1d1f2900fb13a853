// Each refusal beside the nearest legitimate update, which must still write. Every case runs on both roads;
// builders.h has the map of the small flash.
#include "tests/host/test.h"

namespace {

const Bytes kEc64 = Noise(64 * kKiB, 3);
const char* kUnreadable = "Error: The settings could not be loaded.\n";
const std::string kUtf16 = {'[', 0, 'R', 0, 'e', 0, 'g', 0, 'i', 0, 'o', 0, 'n', 0, ']', 0, '\n', 0};

Bytes WholeImage(const Rig& rig) { return rig.image; }
Bytes BiosRegion(const Rig& rig) { return Part(rig.image, rig.image.size() / 2, rig.image.size() / 2); }

struct Case {
  const char* name;
  std::string ini;
  std::string_view blocks;  // kNothingWritten: the update is refused.
  const char* said = "";    // For a refusal: the console's whole output.
  Arrange arrange = {};
  std::function<Bytes(const Rig&)> input = WholeImage;
  Change change = {};
  Bytes ec = {};  // What the EC gets.
  bool started_again = false;
  UINT32 block = kBlock;
};

void Check(const Case& c) {
  for (const bool shell : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (shell ? ", shell road" : ", secure road"));
    Rig rig(SmallFlash(c.block));
    if (c.arrange) c.arrange(rig);
    rig.Start(c.ini);
    if (c.started_again && !rig.Init()) ADD_FAILURE() << "DriverInit failed";
    rig.Switch(c.change);
    rig.Forget();
    const Bytes input = c.input(rig);
    const bool written = c.blocks != kNothingWritten;
    EXPECT_EQ(shell ? rig.Shell(input) : rig.Secure(input), written);
    EXPECT_EQ(rig.Blocks(), c.blocks);
    EXPECT_TRUE(EcReceived(rig) == c.ec);
    if (written) {
      EXPECT_THAT(rig.Said(), Not(HasSubstr("Error")));
    } else {
      EXPECT_EQ(rig.Said(), c.said);
      EXPECT_THAT(rig.CallsOf(0x1B), IsEmpty());
      EXPECT_THAT(rig.CallsOf(0x15), IsEmpty());
    }
  }
}

TEST(RefusalBounds, EachRefusalHasALegitimateNeighbourThatWrites) {
  const Arrange me_locked = [](Rig& r) { r.config.regions.items[3].access = 0; };
  const Arrange bios_locked = [](Rig& r) { r.config.regions.items[4].access = 0; };
  const Arrange bios_is_flash = [](Rig& r) { r.config.regions = {{1, 0, 16 * kBlock}}; };
  const Change ec_with_bios = [](auto& s) { s.UpdateEcWithBios = 1; };
  const Case cases[] = {
      // A region image writes its own region alone.
      {"a BIOS region image beside a locked ME", "[Region]\nBIOS=1\nME=1", "........W...WW.W", "", me_locked, BiosRegion},
      {"with the BIOS region locked", "[Region]\nBIOS=1\nME=1", kNothingWritten,
       "Error: The firmware does not allow the BIOS region to be written.\n", bios_locked, BiosRegion},
      // The reader ends a value at its first CR.
      {"CR CR LF line ends", "[Region]\r\r\nBIOS=1\r\r\n", "........W...WW.W"},
      {"a comment that holds a CR", ";made\rby hand\r\n[Region]\r\nBIOS=1\r\n", "........W...WW.W"},
      {"CR line ends alone", "[Region]\rBIOS=1\r", kNothingWritten, kUnreadable},
      {"a CR inside a key's line", "[Region]\r\nBIOS=1\rME=1\r\n", kNothingWritten, kUnreadable},
      // An EC image in front of the flash's image, which is also the BIOS region's.
      {"an EC image before a BIOS region as large as the flash", "[Region]\nBIOS=1", kWholeUpdate, "", bios_is_flash,
       [](const Rig& r) { return kEc64 + r.image; }, ec_with_bios, kEc64},
      {"before a smaller one, with both readings",
       "[Region]\nBIOS=1",
       kNothingWritten,
       "Error: The input may be an EC image with a full or with a BIOS region image.\n",
       {},
       [](const Rig& r) { return Noise(128 * kKiB, 3) + BiosRegion(r); },
       ec_with_bios,
       {},
       false,
       2 * kBlock},
      // A new start has the default settings.
      {"a start after settings that could not be loaded", kUtf16, kWholeUpdate, "", {}, WholeImage, {}, {}, true},
      {"the update after them", kUtf16, kNothingWritten, kUnreadable},
  };
  for (const Case& c : cases) Check(c);
}

// A KVB image's checksums cover its header and image. Bytes after them are ignored, and hold no image.
TEST(RefusalBounds, AKvbImageIsWrittenOnlyFromItsCheckedBytes) {
  Rig rig(SmallFlash(32 * kKiB));  // A KVB image holds multiples of 512 KiB.
  const UINTN half = rig.image.size() / 2;
  // Less than 512 KiB, so that the checksums stay where they are.
  const Bytes tail = SecureImageMarker() + Container("BIOSIMG", Part(Image(rig.image.size(), 5), half, half));
  Bytes package = SecurePackage(rig.image);
  package.resize(2 * rig.image.size());
  const struct {
    const char* name;
    Bytes file;
    bool written;
  } cases[] = {
      {"a KVB image", Kvb(rig.image), true},
      {"with a marker and a BIOS region image after its checksums", Kvb(rig.image) + tail, false},
      {"a package inside one", Kvb(package) + tail, true},
      {"with only the marker inside", Kvb(SecureImageMarker() + Part(rig.image, 20, rig.image.size() - 20)) + tail, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.flash = rig.old;
    rig.Start("[Region]\nBIOS=1");
    EXPECT_EQ(rig.Shell(c.file), c.written);
    EXPECT_EQ(rig.Blocks(), c.written ? "........W...WW.W" : kNothingWritten);
    EXPECT_EQ(rig.CallsOf(0x15).size(), c.written ? 4 : 0);
  }
}

}  // namespace
