// Flash layouts that real boards have, where a reserved range begins or ends inside an erase block: the
// block that holds any of its bytes stays as it was, on every road.
#include "tests/host/test.h"

namespace {

constexpr UINT32 k64KiB = 64 * kKiB;

struct Layout {
  const char* name;
  sim::Config config;
  std::vector<UINT32> kept;  // The blocks that stay old.
};

sim::Config WithProtection(sim::Area protection) {
  sim::Config config = SmallFlash(k64KiB);
  config.protection_map = {protection, {0x16, 11 * k64KiB, k64KiB}};
  return config;
}

// Descriptor, GbE, platform data, ME, and a BIOS region in the upper half.
sim::Config FourMiBWithNvStorageAt(UINT32 offset, UINT32 size) {
  sim::Config config;
  config.flash_size = 4 * kMiB;
  config.blocks = {{k64KiB, 64}};
  config.regions = {{0, 0, k64KiB},
                    {3, k64KiB, k64KiB},
                    {4, 2 * k64KiB, 2 * k64KiB},
                    {2, 4 * k64KiB, 2 * kMiB - 4 * k64KiB},
                    {1, 2 * kMiB, 2 * kMiB}};
  config.internal_map = {{6, offset, size}};
  return config;
}

sim::Config WithPrivateRange(UINT32 offset, UINT32 size) {
  sim::Config config = SmallFlash();
  config.private_map = {{0, offset, size}};
  return config;
}

// Those made from the small flash keep its other ranges: NV storage in blocks 10 and 11, the factory copy in
// 11, a private range in 14 and protected variables in 9 and 10, but for the map that a layout replaces.
const Layout kLayouts[] = {
    {"64 KiB blocks, a protected range 4 KiB into one",
     WithProtection({2, 12 * k64KiB + 4 * kKiB, k64KiB}),
     {10, 11, 12, 13, 14}},
    {"and one that starts on a block's first byte", WithProtection({2, 12 * k64KiB, k64KiB}), {10, 11, 12, 14}},
    // Under Secure Boot; its first 32 KiB share a block with the BIOS code.
    {"NV storage at 0x228000", FourMiBWithNvStorageAt(0x228000, 0x48000), {34, 35, 36, 37, 38}},
    {"a private range in the top 2 KiB of a 4 KiB block", WithPrivateRange(16 * kBlock - 0x800, 0x800), {9, 10, 11, 15}},
};

struct Road {
  const char* name;
  // From loading the driver on; `wanted` is what the road would write with nothing reserved.
  std::function<bool(Rig&, Bytes& wanted)> run;
};

const Bytes kEc = Noise(128 * kKiB, 3);

const sim::Blocks& Blocks(const Rig& rig) { return rig.config.blocks.items[0]; }

const Road kRoads[] = {
    {"the launcher", [](Rig& r, Bytes&) { return r.Launch() == EFI_SUCCESS; }},
    {"the secure road", [](Rig& r, Bytes&) { return r.Start(), r.Secure(r.image); }},
    {"the shell road", [](Rig& r, Bytes&) { return r.Start(), r.Shell(r.image); }},
    {"a BIOS region image",
     [](Rig& r, Bytes& wanted) {
       r.Start("[Region]\nBIOS=1");
       const sim::Area bios = *std::ranges::find(r.config.regions, 1, &sim::Area::type);
       wanted = Patched(r.old, bios.offset, Part(r.image, bios.offset, bios.size));
       return r.Shell(Part(r.image, bios.offset, bios.size));
     }},
    {"an EC image in front",
     [](Rig& r, Bytes&) {
       r.Start();
       r.Switch([](auto& s) { s.UpdateEcWithBios = 1; });
       return r.Shell(kEc + r.image) && EcReceived(r) == kEc;
     }},
    {"PFAT",
     [](Rig& r, Bytes&) {
       r.config.has_pfat = true;
       r.Start();
       return r.Shell(Pfat(r.image, Blocks(r).size));
     }},
};

// For each erase block: '.' as it was, 'W' as wanted, '?' neither.
std::string Written(const Rig& rig, const Bytes& wanted) {
  std::string letters;
  const UINT32 size = Blocks(rig).size;
  for (UINTN at = 0; at < rig.flash.size(); at += size) {
    const ByteView block = Clip(ByteView(rig.flash), at, size);
    letters += HoldsAt(rig.old, at, block) ? '.' : HoldsAt(wanted, at, block) ? 'W' : '?';
  }
  return letters;
}

std::string Expected(const Rig& rig, const Bytes& wanted, const std::vector<UINT32>& kept) {
  std::string letters;
  const UINT32 size = Blocks(rig).size;
  for (UINT32 block = 0; block < Blocks(rig).count; ++block) {
    const bool old = std::ranges::count(kept, block) != 0 || HoldsAt(rig.old, block * size, Part(wanted, block * size, size));
    letters += old ? '.' : 'W';
  }
  return letters;
}

TEST(BoardLayouts, EveryRoadKeepsEachBlockThatHoldsAByteOfAReservedRange) {
  for (const Layout& layout : kLayouts) {
    for (const Road& road : kRoads) {
      SCOPED_TRACE(std::string(layout.name) + ", " + road.name);
      Rig rig(layout.config);
      Bytes wanted = rig.image;
      EXPECT_TRUE(road.run(rig, wanted));
      EXPECT_EQ(Written(rig, wanted), Expected(rig, wanted, layout.kept));
    }
  }
}

}  // namespace
