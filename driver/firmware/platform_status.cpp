#include "driver/firmware/platform_status.h"

#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/low_memory.h"
#include "driver/firmware/smi.h"
#include "driver/settings/filter.h"
#include "include/driver_protocol.h"
#include "platform/print.h"

UINT16 g_wOemVendorId = kVendorDefault;

namespace {

constexpr UINTN kExchangeSize = 128;
constexpr UINT32 kRequestOffset = 4;

#pragma pack(push, 1)
struct TOOL_INFORMATION {
  std::array<UINT8, 4> VersionTag = Signature("#VER");
  UINT16 VersionSize = 4;
  CHAR8 Version[3] = {'1', '2', 'y'};
  std::array<UINT8, 6> InterfaceTag = Signature("#ULVIS");
  CHAR8 Interface[3] = {'2', '0', '3'};
  UINT8 End = 0xFF;
};

struct CMD_FILTER_TABLE {
  UINT8 Signature[8];
  UINT32 Length;  // With this header.
};
#pragma pack(pop)

static_assert(sizeof(TOOL_INFORMATION) == 19);

PLATFORM_STATUS g_sPlatformStatus;

void ShowPlatformStatus_10h(const PLATFORM_STATUS& s) {
  LogDetail(u"\r\n Platform Status (10h)\r\n"
            u"------------------+-----------\r\n"
            u"       Permission | %d \r\n"
            u"      return code | 0x%x \r\n"
            u"    Major version | 0x%x \r\n"
            u"    Minor version | 0x%x \r\n"
            u"               Ac | %d \r\n"
            u"               Dc | %d \r\n"
            u"            Bound | %d \r\n"
            u"           Help 1 | %d \r\n"
            u"           Help 2 | %d \r\n"
            u"         VendorID | 0x%x \r\n"
            u"      Struct size | %d \r\n"
            u"       Skip Check | %d \r\n\r\n",
            s.Permission, s.ReturnCode, s.MajorVersion, s.MinorVersion, s.Ac, s.Dc, s.Bound, s.Help1, s.Help2,
            s.VendorID, s.StructSize, s.SkipCheck);
}

std::optional<ByteView> FindFilterBytes(ByteView exchange) {
  const auto table = FindRecord<CMD_FILTER_TABLE>(exchange, Signature("#CMDFILT"));
  if (!table || table->header.Length < sizeof table->header) return std::nullopt;
  return Slice(table->rest, 0, table->header.Length - sizeof table->header);
}

void StoreAnswer(ByteView exchange) {
  LogDump(u"===== 10h Info ===== \n", exchange.first(64), u"\n");
  g_sPlatformStatus = *Read<PLATFORM_STATUS>(exchange);
  ShowPlatformStatus_10h(g_sPlatformStatus);
  g_sFunctionalSwitch.VendorID = g_wOemVendorId = g_sPlatformStatus.VendorID;
  g_sFunctionalSwitch.ULVISVersion = g_sPlatformStatus.MajorVersion << 8 | g_sPlatformStatus.MinorVersion;
  const auto filter = FindFilterBytes(exchange);
  SetFilterTable(filter);
  if (filter) LogDump(u"===== 10h Filter table ===== \n", *filter);
}

}  // namespace

bool FuncUlvis_10h() {
  Trace trace(u"FuncUlvis_10h");
  const LowBuffer buffer(kExchangeSize);
  if (!buffer) return trace.Fail(u"Allocate memory failed");
  const ByteSpan exchange = buffer.Bytes();
  CopyBytes(exchange.subspan(kRequestOffset), BytesOf(TOOL_INFORMATION{}));
  LogDump(u"===== Tool Information ===== \n", exchange.subspan(kRequestOffset, 64), u"\n");

  const UlvisReply reply = CallUlvis({.function = 0x10, .rdi = buffer.Address() + kRequestOffset});
  if (!reply.Ok()) {
    LogRefusal(0x10, reply.status);
    return false;
  }
  CopyBytes(exchange, std::array{reply.cl, reply.ch, reply.status, reply.ah});
  StoreAnswer(exchange);

  if (g_sPlatformStatus.Permission != 1) {
    Print(u"\r\nError: Update failed!\r\nCurrent system cannot support this version of flash utility.\r\n");
    return trace.Fail(u"Not support ULVIS");
  }
  // The two numbers are tested apart, not as one version: 10.05 passes while 15.03 does not.
  if (reply.ch <= 0x15 && reply.cl < 4) return trace.Fail(u"BIOS ULVIS version too old");
  return true;
}

const PLATFORM_STATUS& GetPlatformStatus_10h() { return g_sPlatformStatus; }

void GetOemVendorId(UINT16* vendor) {
  if (vendor != nullptr) *vendor = g_sPlatformStatus.VendorID;
}
