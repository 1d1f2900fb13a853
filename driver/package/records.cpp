#include "driver/package/records.h"

#include "driver/core/files.h"
#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "platform/print.h"

namespace {

constexpr UINTN kLongestName = 63;
constexpr UINT16 kResourceVerifyCode = 0x55AA;

// Each byte of a packed settings text is stored rotated left by this many bits.
constexpr int kIniPackRotation = 3;

#pragma pack(push, 1)
// How the records of the default image, of a further image and of the settings begin.
struct PACK_HEADER {
  UINT8 Signature[9];
  UINT32 DataOffset;  // From the record's first byte.
  UINT32 DataSize;
};

// The default image's file name follows.
struct EXT_PACK_HEADER {
  UINT8 Signature[9];
  UINT32 Unused;
  UINT8 BiosCount;
};

// The data follows.
struct EXT_RESRC_HEADER {
  UINT8 Signature[10];
  UINT16 VerifyCode;
  UINT32 DataSize;
  UINT8 Name[48];
};
#pragma pack(pop)

static_assert(sizeof(PACK_HEADER) == 0x11 && sizeof(EXT_PACK_HEADER) == 0x0E &&
              sizeof(EXT_RESRC_HEADER) == 0x40);

Text16<512> g_wszApplicationName;
bool g_bPackageStatus;
std::array<UINT8, 322> g_sRomPackInfo;
PACK_HEADER g_sIniPackHeader;
ByteSpan g_pbyIniPackBuffer;

struct PackRecord {
  UINTN offset;
  PACK_HEADER header;
  ByteView data;
};

std::optional<PackRecord> FindPackRecord(ByteView file, ByteView signature) {
  const auto found = FindRecord<PACK_HEADER>(file, signature);
  if (!found) return std::nullopt;
  const auto data = Slice(file, found->offset + found->header.DataOffset, found->header.DataSize);
  return data ? std::optional(PackRecord{found->offset, found->header, *data}) : std::nullopt;
}

void KeepRomPack(ByteView file, const PackRecord& record) {
  LogDetail(u"signature #ROM_PACK found. (0x%x)\r\n", record.offset);
  g_bPackageStatus = true;
  g_sRomPackInfo = {};
  CopyBytes(g_sRomPackInfo, file.subspan(record.offset));
  LogDump(u"===== #ROM_PACK Info ===== \n", ByteView(g_sRomPackInfo).first(128), u"\n");
}

bool KeepIniPack(const PackRecord& record) {
  LogDetail(u"signature #INI_PACK found. (0x%x)\r\n", record.offset);
  g_sIniPackHeader = record.header;
  LogDump(u"===== #INI_PACK Info ===== \n", BytesOf(g_sIniPackHeader), u"\n");
  FreePackageRecords();
  g_pbyIniPackBuffer = AllocateCopyPool(record.data);
  for (UINT8& byte : g_pbyIniPackBuffer) byte = std::rotr(byte, kIniPackRotation);
  return g_pbyIniPackBuffer.data() != nullptr;
}

struct Resource {
  ByteView data;
  bool exact;  // Stored under the request's own name, not under a start of it.
};

// A record serves a request that starts with its stored name; a record without a name serves none.
std::optional<Resource> Serve(const EXT_RESRC_HEADER& header, ByteView record, std::string_view name,
                              UINT32 count) {
  const std::string_view stored = ReadText(header.Name, 0, sizeof header.Name);
  if (header.VerifyCode != kResourceVerifyCode) {
    LogDetail(u"Verify code fail. (0x%x)\r\n", header.VerifyCode);
    return std::nullopt;
  }
  if (stored.empty() || !AsciiStrPrefixCmpNoCase(stored, name)) {
    LogDetail(u"not matched. (%d)(%a/%a)\r\n", count, stored, name);
    return std::nullopt;
  }
  const auto data = Slice(record, sizeof header, header.DataSize);
  return data ? std::optional(Resource{*data, stored.size() == name.size()}) : std::nullopt;
}

// The first record of the request's own name, else the first that serves it.
std::optional<ByteView> FindResource(ByteView file, std::string_view name) {
  std::optional<ByteView> by_prefix;
  ByteView record = file;
  for (UINT32 count = 0;; ++count) {
    const auto next = FindSignature(Clip(record, 1), Signature("#EXT_RESRC"));
    if (!next) return by_prefix;
    record = record.subspan(1 + *next);
    const auto header = Read<EXT_RESRC_HEADER>(record);
    if (!header) return by_prefix;
    const auto served = Serve(*header, record, name, count);
    if (served && served->exact) return served->data;
    if (served && !by_prefix) by_prefix = served->data;
  }
}

// Logs a miss, which ends the caller's step.
std::optional<ByteView> ResourceIn(Trace& trace, ByteView file, std::string_view name) {
  const auto data = FindResource(file, name);
  if (data) return data;
  LogDetail(u"resource not found. (%a)\r\n", name);
  return trace.Leave(u"resource not found", data);
}

Text16<64> NameAt(ByteView file, UINT64 offset) {
  return Text16<64>::From(ReadText(file, offset, kLongestName));
}

std::optional<ByteView> FindFurtherImage(ByteView file, UINT32 count, std::u16string_view wanted) {
  for (UINT32 number = 1; number < count; ++number) {
    auto signature = Text8<10>::Formatted(u"#ROM_P%02d_", number);
    signature.chars[0] = '$';
    LogDetail(u"pbyExtRomSign - %a(%d)\n", signature.View(), signature.View().size());
    const auto record = FindPackRecord(file, ViewOf(signature.View()));
    if (!record) continue;
    const auto name = NameAt(file, record->offset + sizeof(PACK_HEADER));
    LogDetail(u"ExtRomHdr->pcFilename - %s\n", name.View());
    if (name.View() == wanted) return record->data;
  }
  return std::nullopt;
}

std::optional<ByteView> ChooseImage(Trace& trace, ByteView file, ByteView default_image,
                                    std::u16string_view wanted) {
  const auto list = FindRecord<EXT_PACK_HEADER>(file, Signature("#EXT_PACK"));
  if (!list) return trace.Leave(u"#EXT_PACK NOT found", default_image);
  const auto default_name = NameAt(list->rest, 0);
  LogDetail(u"PackImage - %s\n", default_name.View());
  LogDetail(u"BiosCount - %d\n", list->header.BiosCount);
  if (wanted.empty() || wanted == default_name.View()) {
    return trace.Leave(u"1st", default_image);
  }
  const auto image = FindFurtherImage(file, list->header.BiosCount, wanted);
  return image ? trace.LeaveAs(u"LoadPackageFD(NOT 1st)", image) : trace.Leave(u"NO match", image);
}

}  // namespace

void SetApplicationName(const CHAR16* name) {
  if (name != nullptr) g_wszApplicationName = Text16<512>::From(name);
}

bool SetPackageStatus() {
  Trace trace(u"SetPackageStatus");
  const PoolBuffer file = ReadFile(g_wszApplicationName.chars);
  if (!file) return trace.Mute(false);
  if (const auto record = FindPackRecord(file.Bytes(), Signature("#ROM_PACK"))) {
    KeepRomPack(file.Bytes(), *record);
  }
  const auto settings = FindPackRecord(file.Bytes(), Signature("#INI_PACK"));
  return !settings || KeepIniPack(*settings) || trace.Fail(u"Allocate memory failed");
}

bool GetPackageStatus() { return g_bPackageStatus; }

void FreePackageRecords() { FreePoolAndNull(g_pbyIniPackBuffer); }

void ForgetPackageRecords() {
  g_wszApplicationName = {};
  g_bPackageStatus = false;
  g_sRomPackInfo = {};
  g_sIniPackHeader = {};
  FreePackageRecords();
}

// FAT ignores blanks around a name, so they do not disguise one.
bool IsResourceName(std::string_view name) {
  return name.size() <= kLongestName && name.find_first_of("\\/:") == std::string_view::npos &&
         AsciiStrTrimChar(name, ' ') != "..";
}

Text16<64> ResourceFileName(std::string_view name) { return Text16<64>::From(name); }

bool HasResourceFile(std::string_view name) {
  Trace trace(u"HasResourceFile");
  if (!IsResourceName(name)) return trace.Fail(u"Not a file name of the working directory");
  const PoolBuffer file = ReadFile(g_wszApplicationName.chars);
  return file ? ResourceIn(trace, file.Bytes(), name).has_value() : trace.Mute(false);
}

bool HoldsResource(std::string_view name) {
  Trace trace(u"HoldsResource");
  if (!IsResourceName(name)) return trace.Fail(u"Not a file name of the working directory");
  const auto file_name = ResourceFileName(name);
  const PoolBuffer file = ReadFile(g_wszApplicationName.chars);
  const auto data = file ? ResourceIn(trace, file.Bytes(), name) : std::nullopt;
  UINT32 size = 0;
  if (!data || !LoadFileToBuffer(file_name.chars, nullptr, &size) || size != data->size()) return false;
  const PoolBuffer content = ReadFile(file_name.chars);
  return data->empty() || (content && std::ranges::equal(content.Bytes(), *data));
}

bool GetResourceFile(std::string_view name) {
  Trace trace(u"GetResourceFile");
  if (!IsResourceName(name)) return trace.Fail(u"Not a file name of the working directory");
  const auto file_name = ResourceFileName(name);
  const PoolBuffer file = ReadFile(g_wszApplicationName.chars);
  if (!file) return trace.Mute(false);
  const auto data = ResourceIn(trace, file.Bytes(), name);
  if (!data) return false;
  if (!ReplaceFile(file_name.chars, *data)) {
    LogDetail(u"save resource to file fail. (%s)\r\n", file_name.View());
    return trace.Mute(false);
  }
  LogDetail(u"resource file saved. (%s)\r\n", file_name.View());
  return true;
}

EFI_STATUS LoadPackageFD(const UINT8* file, UINT32 file_size, const CHAR16* name, void** image,
                         UINT32* image_size) {
  Trace trace(u"LoadPackageFD");
  if (image == nullptr || image_size == nullptr) {
    return trace.Leave(u"Image or its size is null", EFI_INVALID_PARAMETER);
  }
  const ByteView package = ViewOf(file, file_size);
  LogDetail(u"pwcFDName - %s\n", name);
  LogDetail(u"pbyRomSign - %cROM_PACK\n", '$');
  LogDetail(u"pbyExtSign - %cEXT_PACK\n", '$');
  const auto first = FindPackRecord(package, Signature("#ROM_PACK"));
  if (!first) return trace.Leave(u"#ROM_PACK NOT found", EFI_VOLUME_FULL);

  const auto chosen = ChooseImage(trace, package, first->data, TextOf(name));
  const ByteSpan copy = chosen ? AllocateCopyPool(*chosen) : ByteSpan();
  *image = copy.data();
  *image_size = copy.size();
  if (!chosen) {
    Print(u"LoadPackageFD (NO match)\n");
    return EFI_BAD_BUFFER_SIZE;
  }
  return *image != nullptr ? EFI_SUCCESS : trace.Leave(u"Allocate memory failed", EFI_OUT_OF_RESOURCES);
}
