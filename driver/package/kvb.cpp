#include "driver/package/kvb.h"

#include "driver/core/log.h"
#include "platform/print.h"

bool g_bKvbImage;
bool g_bKvbTrailingData;

namespace {

// The image's size is not stored: it is as many of these as the file has room for.
constexpr UINTN kSizeUnit = 0x80000;
constexpr UINTN kChecksumSize = sizeof(UINT32);

struct KVB_HEADER {
  UINT8 Signature[4];
  UINT8 HeaderLength;
};

// An optional block between the header and the image.
struct BIS_HEADER {
  UINT8 Signature[4];
  UINT16 BisLength;
};

constexpr std::array<UINT32, 256> BuildCrc32Table() {
  std::array<UINT32, 256> table{};
  for (UINT32 index = 0; index < table.size(); ++index) {
    UINT32 entry = index;
    for (int bit = 0; bit < 8; ++bit) entry = entry >> 1 ^ ((entry & 1) != 0 ? 0xEDB88320 : 0);
    table[index] = entry;
  }
  return table;
}

constexpr auto g_adwCrc32Table = BuildCrc32Table();

// The checksum of a range stands right behind it: CRC-32 without the usual final complement.
bool IsChecksumRight(ByteView file, UINTN begin, UINTN end) {
  UINT32 crc = 0xFFFFFFFF;
  for (const UINT8 byte : file.subspan(begin, end - begin)) {
    crc = g_adwCrc32Table[(crc ^ byte) & 0xFF] ^ crc >> 8;
  }
  return Read<UINT32>(file, end) == crc;
}

// Where the image starts, and the room that the file has for it.
struct KvbLayout {
  UINTN offset;
  UINTN room;
};

std::optional<KvbLayout> LayoutOf(ByteView file) {
  const auto header = Read<KVB_HEADER>(file);
  const auto bis = header ? Read<BIS_HEADER>(file, header->HeaderLength) : std::nullopt;
  if (!bis) return std::nullopt;
  const UINTN offset =
      header->HeaderLength + (SameBytes(bis->Signature, Signature("#BIS")) ? bis->BisLength : 0);
  if (file.size() < offset + 2 * kChecksumSize) return std::nullopt;
  return KvbLayout{offset, file.size() - offset - 2 * kChecksumSize};
}

}  // namespace

void ForgetKvbImage() { g_bKvbImage = g_bKvbTrailingData = false; }

bool IsKvbImage(ByteView file) { return HoldsAt(file, 0, Signature("#KVB")); }

std::optional<ByteView> GetKvbBiosInfo(ByteView file) {
  const auto layout = LayoutOf(file);
  if (!layout) return std::nullopt;
  g_bKvbImage = true;
  if (layout->room % kSizeUnit != 0) g_bKvbTrailingData = true;
  return file.subspan(layout->offset, layout->room - layout->room % kSizeUnit);
}

ByteView KvbCheckedBytes(ByteView file) {
  if (!IsKvbImage(file)) return file;
  const auto layout = LayoutOf(file);
  if (!layout) return {};
  return file.first(layout->offset + layout->room - layout->room % kSizeUnit + 2 * kChecksumSize);
}

bool VerifyKvbImage(ByteView file) {
  Trace trace(u"VerifyKvbImage");
  if (!IsKvbImage(file)) return trace.Leave(u"Not HDR BIOS", true);
  const auto mismatch = [&trace](const CHAR16* which) {
    Print(u"KVB %s checksum fail!\r\n", which);
    return trace.Fail(u"Checksum fail");
  };
  const auto image = GetKvbBiosInfo(file);
  if (!image) return mismatch(u"image");
  const UINTN end = image->data() - file.data() + image->size();
  if (!IsChecksumRight(file, 0, end + kChecksumSize)) return mismatch(u"image");
  if (!IsChecksumRight(file, Read<KVB_HEADER>(file)->HeaderLength, end)) return mismatch(u"BIOS");
  return trace.Leave(u"Verify OK", true);
}
