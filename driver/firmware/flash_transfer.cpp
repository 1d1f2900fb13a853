#include "driver/firmware/flash_transfer.h"

#include "driver/core/image_buffers.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/flash_part.h"
#include "driver/firmware/smi.h"
#include "platform/print.h"

bool g_bMeLocked;

namespace {

constexpr UINT8 kPagePassedOver = 0x28;
constexpr UINT8 kWrittenWithoutVerify = 0x29;
constexpr UINT8 kReadWithMeLocked = 0x2A;
constexpr UINT32 kPageSize = 0x1000;

// A remainder of less than a page is not sent.
bool SendPages(ByteView image, UINT32 target) {
  const LowBuffer page(kPageSize);
  if (!page) return false;
  for (UINT32 at = 0; image.size() - at >= kPageSize; at += kPageSize) {
    CopyBytes(page.Bytes(), image.subspan(at));
    const UlvisReply reply =
        CallUlvis({.function = 0x1B, .rcx = kPageSize, .rsi = page.Address(), .rdi = target + at});
    if (!reply.Ok()) LogDetail(u"Ulvis_1Bh fail. (0x%x)\n", reply.status);
    if (reply.OkOrNotSupported() || reply.status == kPagePassedOver) continue;
    Print(u"Error: The firmware refuses the image's model or version (1Bh answered 0x%x).\n", reply.status);
    return false;
  }
  return true;
}

}  // namespace

std::optional<LowBuffer> Ulvis_14h(UINT32 address, UINT32 size) {
  LowBuffer buffer(size);
  if (!buffer) {
    LogDetail(u"Ulvis_14h (Allocate memory failed)");
    return std::nullopt;
  }
  const UlvisCall call{.function = 0x14, .rcx = size, .rsi = buffer.Address(), .rdi = address};
  const UlvisReply reply = CallUlvis(call, Retry::kStandard, kReadWithMeLocked);
  if (reply.Ok()) return buffer;
  LogRefusal(0x14, reply.status);
  if (reply.status != kReadWithMeLocked) return std::nullopt;
  if (!g_bMeLocked) LogBox(u"ME |LOCKED|");
  g_bMeLocked = true;
  return buffer;
}

WriteResult Ulvis_15h(ByteView data, UINT32 address) {
  NoteWriteSent();
  const LowData source(data);
  const UlvisCall call{
      .function = 0x15, .rcx = static_cast<UINT32>(data.size()), .rsi = source.Address(), .rdi = address};
  const UlvisReply reply = source ? CallUlvis(call, Retry::kStandard, kWrittenWithoutVerify) : UlvisReply{};
  if (reply.Ok()) return WriteResult::kWritten;
  LogDetail(u"          +----+\r\nUlvis_15h |fail| (0x%x)\n          +----+\r\n", reply.status);
  return reply.status == kWrittenWithoutVerify ? WriteResult::kWrittenNoVerify : WriteResult::kFailed;
}

bool FuncUlvis_1Bh(UINT32 rom_bytes) {
  Trace trace(u"FuncUlvis_1Bh");
  if (IsEcOnlyUpdate()) return trace.Mute(false);
  const auto ec = Slice(m_pbyEcImage, 0, IsEcUpdatedWithBios() ? g_dwEcSize : 0);
  const auto bios = Slice(m_pbyNewBiosImage, 0, rom_bytes);
  if (!ec || !bios) return trace.Fail(u"Size beyond the image buffers");
  return SendPages(*ec, 0) && SendPages(*bios, g_dwRomBase);
}
