#include "driver/firmware/flash_maps.h"

#include "driver/core/image_buffers.h"
#include "driver/core/log.h"
#include "driver/firmware/low_memory.h"
#include "driver/firmware/smi.h"

std::span<const PRIVATE_MAP_ENTRY> g_pbyPrivateMap;
std::span<const PROTECTION_MAP_ENTRY> g_pbyProtectionMap;
std::span<const REGION_MAP_ENTRY> g_pbyCurRegionMap;
std::span<const REGION_MAP_ENTRY> g_pbyNewRegionMap;

namespace {

constexpr UINT8 kEndOfMap = 0xFF;
constexpr UINTN kProtectionReplySize = 0x400;
constexpr UINT32 kImageHeadSize = 0x1000;
constexpr UINTN kNewRegionsOffset = 0x100;
constexpr UINT8 kRegionMeIgnition = 0x20;

constexpr const CHAR16* mFlashAreaTypeName[] = {
    u"PEI",        u"CPU Microcode", u"Variable",  u"DXE",        u"EC",           u"LOGO",
    u"NV Storage", u"FTW Backup",    u"FTW State", u"SMBIOS Log", u"OEM Data",     u"GPNV",
    u"DMI FRU",    u"PAL-B",         u"MCA Log",   u"Password",   u"OEM NVS",      u"Reserved",
    u"Reserved",   u"Reserved",      u"Reserved",  u"Unused",     u"Factory copy", u"Undefined"};
constexpr const CHAR16* mSpiRegionName[] = {
    u"DESC", u"BIOS", u"ME", u"GBE", u"PLATFORM_DATA", u"Undefined", u"ME_SUB_REGION_IGNITION"};

std::span<const BIOS_MAP_ENTRY> g_pbyBiosMap;

BIOS_MAP_ENTRY mBiosMap[256];
PRIVATE_MAP_ENTRY mPrivateMap[kProtectionReplySize / sizeof(PRIVATE_MAP_ENTRY)];
PROTECTION_MAP_ENTRY mProtectionMap[kProtectionReplySize / sizeof(PROTECTION_MAP_ENTRY)];
REGION_MAP_ENTRY mCurRegionMap[kRegionTypes];
REGION_MAP_ENTRY mNewRegionMap[kRegionTypes];

constexpr auto kIsEndType = [](const auto& entry) { return entry.Type == kEndOfMap; };

bool Ulvis_1Eh(const LowBuffer& buffer) {
  Trace trace(u"Ulvis_1Eh");
  if (!buffer) return trace.Fail(u"Allocate memory failed");
  return CallUlvis({.function = 0x1E, .rdi = buffer.Address()}).Ok() || trace.Fail(u"ULVIS Fail");
}

void LogBiosMap() {
  LogDetail(u"\r\nInternal BIOS map (1Eh)\n"
            u"TYPE |  S.Addr   |  E.Addr   |    Size   |  Offset   |  Attribute | Meaning\n"
            u"-----+-----------+-----------+-----------+-----------+------------+----------\n");
  for (const BIOS_MAP_ENTRY& e : g_pbyBiosMap) {
    LogDetail(u" %2xh |  %08x |  %08x |  %8x |  %8x |          %x | %s\n", e.Type, e.Address,
              e.Address + e.Size - 1, e.Size, e.Address - g_dwRomBase, e.Attribute,
              FlashAreaTypeName(e.Type));
  }
}

bool Ulvis_12h(const LowBuffer& protection, const LowBuffer& private_map) {
  Trace trace(u"Ulvis_12h");
  if (!protection || !private_map) return trace.Fail(u"Allocate memory failed");
  const UlvisReply reply =
      CallUlvis({.function = 0x12, .rsi = private_map.Address(), .rdi = protection.Address()});
  if (reply.Ok()) return true;
  LogDetail(u"Ulvis_12h fail. (0x%x), times=%d\n", reply.status, reply.attempts);
  return trace.Fail(u"Ulvis failed");
}

void LogProtectionMaps() {
  LogDetail(u"\nGet Platform ROM map protection. (12h)\nPrivate Map\n"
            u"      |   S.Addr  |    E.Addr |    Size   \n"
            u"------+-----------+-----------+-----------\n");
  for (const PRIVATE_MAP_ENTRY& e : g_pbyPrivateMap) {
    LogDetail(u"      |  %08x |  %08x | %8x\n", e.Address, e.Address + e.Size - 1, e.Size);
  }
  LogDetail(u"\nProtection Map\n"
            u" TYPE |   S.Addr  |    E.Addr |    Size   | Meaning\n"
            u"------+-----------+-----------+-----------+----------\n");
  for (const PROTECTION_MAP_ENTRY& e : g_pbyProtectionMap) {
    LogDetail(u"  %2xh |  %08x |  %08x | %8x  | %s\n", e.Type, e.Address, e.Address + e.Size - 1, e.Size,
              FlashAreaTypeName(e.Type));
  }
}

bool Ulvis_17h(const LowBuffer& buffer) {
  Trace trace(u"Ulvis_17h");
  if (m_pbyNewBiosImage.empty()) return trace.Fail(u"No image buffer");
  const LowBuffer head = CopyBelow4G(m_pbyNewBiosImage.first(kImageHeadSize));
  if (!buffer || !head) return trace.LeaveAs(u"Ulvis_17h (allocte memory fail)\n", false);
  const UlvisCall call{
      .function = 0x17, .rcx = kImageHeadSize, .rsi = head.Address(), .rdi = buffer.Address()};
  if (!CallUlvis(call).Ok()) return trace.LeaveAs(u"Ulvis_17h (ULVIS fail)\n", false);
  LogDetail(u"===== 17h Info ===== \r\n");
  DebugHexDump(buffer.Bytes().first(64));
  LogDetail(u"\n");
  DebugHexDump(buffer.Bytes().subspan(kNewRegionsOffset, 64));
  LogDetail(u"===== 17h Info ===== \r\n\r\n");
  return true;
}

void LogRegionMap(const CHAR16* whose, std::span<const REGION_MAP_ENTRY> map) {
  LogDetail(u"\r\nExternal ROM map (17h)(%s)\r\n"
            u"TYPE |    S.Addr |    E.Addr |    Size   |  Offset   | Access | Meaning\r\n"
            u"-----+-----------+-----------+-----------+-----------+--------+----------\r\n",
            whose);
  for (const REGION_MAP_ENTRY& e : map) {
    const UINT32 start = g_dwRomBase + e.Offset;
    LogDetail(u" %2xh |  %8x |  %8x |  %8x |  %8x |      %x | %s\r\n", e.Type, start, start + e.Size - 1,
              e.Size, e.Offset, e.Access, SpiRegionName(e.Type));
  }
}

}  // namespace

std::span<const BIOS_MAP_ENTRY> GetInternalBiosMap() { return g_pbyBiosMap; }

bool FuncUlvis_1Eh() {
  Trace trace(u"FuncUlvis_1Eh");
  const LowBuffer buffer(EFI_PAGE_SIZE);
  if (!Ulvis_1Eh(buffer)) return trace.Mute(false);
  const auto map = ReadList(buffer.Bytes(), mBiosMap, kIsEndType);
  if (map.empty()) return true;
  g_pbyBiosMap = map;
  LogBiosMap();
  return true;
}

bool FuncUlvis_12h() {
  const Trace trace(u"FuncUlvis_12h");
  const LowBuffer protection(kProtectionReplySize);
  const LowBuffer private_map(kProtectionReplySize);
  if (!Ulvis_12h(protection, private_map)) return false;
  const auto is_end = [](const PRIVATE_MAP_ENTRY& entry) { return entry.Address == kEndOfMap; };
  g_pbyPrivateMap = ReadList(private_map.Bytes(), mPrivateMap, is_end);
  g_pbyProtectionMap = ReadList(protection.Bytes(), mProtectionMap, kIsEndType);
  LogProtectionMaps();
  return true;
}

bool ReadRegionMaps_17h() {
  const LowBuffer buffer(EFI_PAGE_SIZE);
  if (!Ulvis_17h(buffer)) return false;
  const auto current = ReadList(buffer.Bytes(), mCurRegionMap, kIsEndType);
  const auto image = ReadList(buffer.Bytes().subspan(kNewRegionsOffset), mNewRegionMap, kIsEndType);
  if (current.empty() && image.empty()) return true;
  g_pbyCurRegionMap = current;
  g_pbyNewRegionMap = image;
  LogRegionMap(u"current", current);
  LogRegionMap(u"new", image);
  return true;
}

const CHAR16* FlashAreaTypeName(UINT8 type) {
  return mFlashAreaTypeName[std::min<UINTN>(type, std::size(mFlashAreaTypeName) - 1)];
}

const CHAR16* SpiRegionName(UINT8 type) {
  return mSpiRegionName[type == kRegionMeIgnition ? kRegionTypes + 1 : std::min<UINTN>(type, kRegionTypes)];
}
