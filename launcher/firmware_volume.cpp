#include "launcher/firmware_volume.h"

namespace {

constexpr EFI_GUID mTargetFileGuid{
    0x171F3C16, 0xF178, 0x4B6B, {0x11, 0xD6, 0x7E, 0x2F, 0x17, 0xC0, 0x9A, 0x10}};
constexpr EFI_GUID kNvDataVolumeGuid{
    0xFFF12B8D, 0x7696, 0x4C8B, {0xA9, 0x85, 0x27, 0x47, 0x07, 0x5B, 0x4F, 0x50}};
constexpr EFI_GUID mErasedGuid{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr EFI_GUID mZeroGuid{};

constexpr UINTN kVolumeAlignment = 16;
constexpr UINT32 kVolumeSignature = 0x4856465F;  // _FVH
constexpr UINT8 kPadFile = 0xF0;
constexpr UINT8 kLargeFile = 0x01;

// Only the form with one block-map entry is recognised.
struct VOLUME_HEADER {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  UINT32 Attributes;
  UINT16 HeaderLength;
  UINT8 Rest[22];
};

struct FFS_FILE_HEADER {
  EFI_GUID Name;
  UINT8 HeaderChecksum;
  UINT8 FileChecksum;
  UINT8 Type;
  UINT8 Attributes;
  UINT8 Size[3];
  UINT8 State;
};

static_assert(sizeof(VOLUME_HEADER) == 0x48 && sizeof(FFS_FILE_HEADER) == 0x18);

struct FfsFile {
  UINT64 offset;
  FFS_FILE_HEADER header;
};

// A build leaves the name of every pad file erased, so only the other files need a real name.
bool IsValidFfsFileHeader(FFS_FILE_HEADER header) {
  header.FileChecksum = header.State = 0;
  const bool named = header.Type == kPadFile || (header.Name != mErasedGuid && header.Name != mZeroGuid);
  return SumOfBytes(BytesOf(header)) % 0x100 == 0 && named;
}

std::optional<FfsFile> FfsFileAt(ByteView volume, UINT64 offset) {
  const auto header = Read<FFS_FILE_HEADER>(volume, offset);
  if (!header || !IsValidFfsFileHeader(*header)) return std::nullopt;
  return FfsFile{offset, *header};
}

std::optional<FfsFile> GetNextFfsFile(ByteView volume, const FfsFile& file) {
  const FFS_FILE_HEADER& header = file.header;
  UINT64 size = header.Size[0] | header.Size[1] << 8 | header.Size[2] << 16;
  if ((header.Attributes & kLargeFile) != 0) {
    size = Read<UINT32>(volume, file.offset + sizeof header).value_or(0);
  }
  size = (size + 7) / 8 * 8;
  if (size < sizeof header) return std::nullopt;
  return FfsFileAt(volume, file.offset + size);
}

bool HoldsTargetFile(ByteView volume) {
  if (HoldsAt(volume, offsetof(VOLUME_HEADER, FileSystemGuid), BytesOf(kNvDataVolumeGuid))) return false;
  if (HoldsAt(volume, sizeof(VOLUME_HEADER), Signature("#VSS"))) return false;
  auto file = FfsFileAt(volume, sizeof(VOLUME_HEADER));
  if (file && file->header.Type == kPadFile) file = GetNextFfsFile(volume, *file);
  while (file && file->header.Name != mTargetFileGuid) file = GetNextFfsFile(volume, *file);
  return file.has_value();
}

std::optional<ByteView> VolumeAt(ByteView image, UINTN offset) {
  if (Read<UINT32>(image, offset + offsetof(VOLUME_HEADER, Signature)) != kVolumeSignature) {
    return std::nullopt;
  }
  const auto header = Read<VOLUME_HEADER>(image, offset);
  if (!header || header->HeaderLength != sizeof *header) return std::nullopt;
  UINT16 sum = 0;
  for (const UINT16 word : std::bit_cast<std::array<UINT16, sizeof *header / 2>>(*header)) sum += word;
  const auto length = static_cast<UINT32>(header->FvLength);
  if (sum != 0 || length < sizeof *header) return std::nullopt;
  return Slice(image, offset, length);
}

}  // namespace

std::optional<ByteView> FindFvWithFile(ByteView image) {
  for (UINTN offset = 0; offset < image.size();) {
    const auto volume = VolumeAt(image, offset);
    if (volume && HoldsTargetFile(*volume)) return volume;
    offset += volume ? volume->size() : kVolumeAlignment;
  }
  return std::nullopt;
}
