// The launcher's walk through a firmware volume laid out as a firmware build lays it out.
#include "tests/host/test.h"

namespace {

const Bytes kErasedName(16, 0xFF);
const Bytes kDriverName = Le32(0x5B1B31A1) + Bytes(12, 0x42);

// A file header whose sum is right, as a build leaves it: data checksum off (0xAA), the state of a valid
// file on flash that erases to 0xFF.
Bytes FileHeader(const Bytes& name, UINT8 type, UINT8 attributes, UINT32 size) {
  Bytes header = name + Bytes{0, 0xAA, type, attributes} + Part(Le32(size), 0, 3) + Bytes{0xF8};
  header[16] = -SumOfBytes(Patched(Patched(header, 17, {0}), 23, {0}));
  return header;
}

Bytes File(const Bytes& name, UINT8 type, const Bytes& data, UINT8 attributes = 0x40) {
  return FileHeader(name, type, attributes, 24 + data.size()) + data;
}

// A pad file that ends where the next file's data comes to lie on `alignment`.
Bytes AlignmentPad(UINTN at, UINTN alignment) {
  const UINTN next_data = (at + 24 + 24 + alignment - 1) / alignment * alignment;
  return File(kErasedName, 0xF0, Bytes(next_data - 24 - at - 24, 0xFF), 0);
}

// A volume of one block: a header with one block-map entry, whose extended header lies in a leading pad file.
// The pieces are put one after the other, each on an 8-byte bound.
Bytes BuiltVolume(const std::vector<Bytes>& files) {
  const Bytes ffs2 = Le32(0x8C8CE578) + Le16(0x8A3D) + Le16(0x4F1C) + Bytes{0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3};
  Bytes volume = Bytes(16) + ffs2 + Le32(kBlock) + Le32(0) + ToBytes("_FVH") + Le32(0x0004FEFF) + Le16(0x48) + Le16(0) +
                 Le16(0x60) + Bytes{0, 2} + Le32(1) + Le32(kBlock) + Bytes(8);
  UINT16 sum = 0;
  for (UINTN at = 0; at < volume.size(); at += 2) sum += *Read<UINT16>(volume, at);
  volume = Patched(volume, 0x32, Le16(-sum));
  volume = volume + File(kErasedName, 0xF0, Bytes(16, 0x24) + Le32(0x14), 0);
  for (const Bytes& file : files) volume = volume + Bytes((8 - volume.size() % 8) % 8, 0xFF) + file;
  return volume + Bytes(kBlock - volume.size(), 0xFF);
}

TEST(FirmwareVolume, PadFilesOfABuildArePassedOverAndErasedSpaceEndsTheWalk) {
  const Bytes driver = File(kDriverName, 7, Bytes(0x20, 0x5A));
  const Bytes marked = File(MarkedFileName(), 7, ToBytes("the marked file's data"));
  const Bytes erased(0x40, 0xFF);
  // Where each piece begins: the leading pad ends at 0x74, the driver begins on the next 8-byte bound.
  const UINTN after_driver = 0x78 + driver.size();
  const Bytes to_512 = AlignmentPad(after_driver, 0x200);
  const UINTN after_pad = after_driver + to_512.size();
  Bytes damaged_pad = to_512;
  ++damaged_pad[16];
  const struct {
    const char* name;
    Bytes volume;
    bool blanked;
  } cases[] = {
      {"behind the leading pad and an alignment pad", BuiltVolume({driver, to_512, marked}), true},
      {"behind two alignment pads", BuiltVolume({driver, to_512, driver, AlignmentPad(after_pad + driver.size(), 0x80), marked}),
       true},
      {"as the first file after the leading pad", BuiltVolume({marked}), true},
      {"behind erased space", BuiltVolume({driver, erased, marked}), false},
      {"behind a pad file with a wrong sum", BuiltVolume({driver, damaged_pad, marked}), false},
      {"behind another file with an erased name", BuiltVolume({File(kErasedName, 7, Bytes(0x20, 0x5A)), marked}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.volume.size(), kBlock);
    Rig rig;
    rig.image = Patched(rig.image, kBlock, c.volume);
    Bytes at_load;
    rig.images.on_load = [&](ByteSpan file) { at_load.assign(&file[0x18], &file[0x18] + rig.image.size()); };
    EXPECT_EQ(rig.Launch(), EFI_SUCCESS);
    EXPECT_TRUE(at_load == (c.blanked ? Patched(rig.image, kBlock, Bytes(kBlock, 0xFF)) : rig.image));
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  }
}

}  // namespace
