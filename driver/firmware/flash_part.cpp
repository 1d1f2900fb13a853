#include "driver/firmware/flash_part.h"

#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/low_memory.h"
#include "driver/firmware/smi.h"

UINT32 g_dwRomSize;
UINT32 g_dwRomBase;

namespace {

constexpr UINTN kReplySize = 0x400;
constexpr UINT32 kBlockMapOffset = 0x200;
constexpr UINT32 kBlockSizeUnit = 256;

struct FLASH_PART_INFO {
  UINT8 SizeIndex;
  CHAR8 Vendor[31];
  CHAR8 Type[32];
  UINT32 DeviceId;
  UINT32 SizeSpecified;
};

struct BLOCK_MAP_ENTRY {
  UINT16 BlockSize;
  UINT16 BlockCount;
};

static_assert(sizeof(FLASH_PART_INFO) == 72);

using BlockMap = std::span<const BLOCK_MAP_ENTRY>;

ROM_TABLE_ENTRY g_sRomTable[4096];
UINT32 g_dwRomBlockCount;

bool Ulvis_13h(const LowBuffer& buffer) {
  Trace trace(u"Ulvis_13h");
  if (!buffer) return trace.Fail(u"Allocate memory failed");
  const UlvisReply reply = CallUlvis({.function = 0x13,
                                      .rcx = g_sFunctionalSwitch.FlashDevice,
                                      .rsi = buffer.Address() + kBlockMapOffset,
                                      .rdi = buffer.Address()});
  if (!reply.Ok()) {
    LogDetail(u"Ulvis_13h fail. (0x%x), times=%d\n", reply.status, reply.attempts);
    return trace.Fail(u"ULVIS Fail");
  }
  LogDetail(u"===== 13h Info ===== \n");
  DebugHexDump(buffer.Bytes().first(sizeof(FLASH_PART_INFO)));
  LogDetail(u"\n");
  DebugHexDump(buffer.Bytes().subspan(kBlockMapOffset, 48));
  LogDetail(u"===== 13h Info ===== \n\n");
  return true;
}

void BuildRomTable(BlockMap map) {
  UINT32 address = g_dwRomBase;
  g_dwRomBlockCount = 0;
  for (const BLOCK_MAP_ENTRY& entry : map) {
    const UINT32 size = entry.BlockSize * kBlockSizeUnit;
    for (UINT32 i = 0; i < entry.BlockCount; ++i, address += size) {
      g_sRomTable[g_dwRomBlockCount++] = {address, size, false};
    }
  }
}

void LogFlashPart(const FLASH_PART_INFO& part, BlockMap map) {
  LogDetail(u"\r\nFlash part information (13h)\n"
            u"----------------+---------------\n"
            u"     Size Index | 0x%x \n"
            u"         Vendor | (31-bytes) \n"
            u"           Type | (32-bytes) \n"
            u"      Device ID | 0x%x \n"
            u" Size Specified | 0x%x \n"
            u"                | \n",
            part.SizeIndex, part.DeviceId, part.SizeSpecified);
  for (const BLOCK_MAP_ENTRY& entry : map) {
    LogDetail(u"     Block size | %x \n    Block times | %x  \n", entry.BlockSize, entry.BlockCount);
  }
  LogDetail(
      u"                | \n       Rom Size | 0x%x \n      Base Addr | 0x%x \n    Block Count | 0x%x \n\n",
      g_dwRomSize, g_dwRomBase, g_dwRomBlockCount);
}

}  // namespace

std::span<ROM_TABLE_ENTRY> RomBlocks() { return {g_sRomTable, g_dwRomBlockCount}; }

UINT64 SumOfBlockSizes() {
  UINT64 sum = 0;
  for (const ROM_TABLE_ENTRY& block : RomBlocks()) sum += block.Size;
  return sum;
}

bool FuncUlvis_13h() {
  Trace trace(u"FuncUlvis_13h");
  const LowBuffer buffer(kReplySize);
  if (!Ulvis_13h(buffer)) return false;

  BLOCK_MAP_ENTRY storage[(kReplySize - kBlockMapOffset) / sizeof(BLOCK_MAP_ENTRY)];
  const auto is_end = [](const BLOCK_MAP_ENTRY& entry) {
    return entry.BlockSize == 0 || entry.BlockSize == 0xFFFF;
  };
  const BlockMap map = ReadList(buffer.Bytes().subspan(kBlockMapOffset), storage, is_end);
  UINT32 blocks = 0;
  for (const BLOCK_MAP_ENTRY& entry : map) blocks += entry.BlockCount;
  if (blocks > std::size(g_sRomTable)) return trace.Fail(u"Block count > 0x1000");

  const auto part = *Read<FLASH_PART_INFO>(buffer.Bytes());
  g_dwRomSize = part.SizeIndex == kSizeGivenInBytes ? part.SizeSpecified : SizeByIndex(part.SizeIndex);
  g_dwRomBase = 0 - g_dwRomSize;
  BuildRomTable(map);
  LogFlashPart(part, map);
  return true;
}
