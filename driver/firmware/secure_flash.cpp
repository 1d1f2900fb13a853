#include "driver/firmware/secure_flash.h"

#include "driver/core/log.h"
#include "driver/firmware/low_memory.h"
#include "driver/firmware/smi.h"
#include "platform/services.h"

bool g_SecurePlatform;
bool g_bOemSecurePlatform;

namespace {

constexpr EFI_GUID kGlobalVariableGuid{
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
constexpr UINT32 kSliceSize = 0x80000;

struct IMAGE_SLICE_TABLE {
  UINT32 Count;
  UINT32 Unused;
  struct {
    UINT64 Length;
    UINT64 Address;
  } Slices[255];
};

static_assert(sizeof(IMAGE_SLICE_TABLE) <= EFI_PAGE_SIZE);

// Nothing when the call was not made.
std::optional<UlvisReply> SendTable(Trace& trace, UlvisCall call, const IMAGE_SLICE_TABLE& table) {
  const LowBuffer page = AllocatePageBelow16M();
  if (!page) return trace.Mute(std::nullopt);
  CopyBytes(page.Bytes(), BytesOf(table));
  call.rsi = page.Address();
  return CallUlvis(call, Retry::kOnceWithoutStall);
}

std::optional<UlvisReply> SendImage(Trace& trace, UlvisCall call, ByteView image) {
  IMAGE_SLICE_TABLE table{};
  if (image.empty()) return SendTable(trace, call, table);
  if (image.size() > std::size(table.Slices) * kSliceSize) {
    return trace.Leave(u"Image too large", std::nullopt);
  }
  const LowData data(image);
  if (!data) return trace.Mute(std::nullopt);
  for (UINT64 at = 0; at < image.size(); at += kSliceSize) {
    table.Slices[table.Count++] = {Clip(image, at, kSliceSize).size(), data.Address() + at};
  }
  call.rcx = image.size();
  return SendTable(trace, call, table);
}

std::optional<UlvisReply> FuncSecureCapsuleFlash(ByteView capsule) {
  Trace trace(u"FuncSecureCapsuleFlash");
  return SendImage(trace, {.function = 0x48}, capsule);
}

std::optional<UlvisReply> FuncOemSecureFlash(ByteView image, OemPhase phase) {
  Trace trace(u"FuncOemSecureFlash");
  return SendImage(trace, {.function = 0x4C, .rdi = static_cast<UINT32>(phase)}, image);
}

std::optional<UlvisReply> FuncOemSecureFlashNoErrorOutput() {
  Trace trace(u"FuncOemSecureFlashNoErrorOutput");
  IMAGE_SLICE_TABLE one_empty_slice{};
  one_empty_slice.Count = 1;
  return SendTable(trace, {.function = 0x4C, .rdi = static_cast<UINT32>(OemPhase::kVerify)}, one_empty_slice);
}

}  // namespace

bool IsSecurePlatformCheck() {
  Trace trace(u"IsSecurePlatformCheck");
  const auto reply = FuncSecureCapsuleFlash({});
  if (!reply) return trace.Fail(u"CallDriver SMI_OEM_CAPSULE_FLASH fail");
  if (reply->status == ULVIS_FUN_NOT_SUPPORTED) return trace.Leave(u"BIOS not support 48h", true);
  g_SecurePlatform = true;
  return true;
}

bool IsOemSecurePlatformCheck() {
  Trace trace(u"IsOemSecurePlatformCheck");
  const auto reply = FuncOemSecureFlashNoErrorOutput();
  if (!reply) return trace.Fail(u"CallDriver OemSecureFlash fail");
  if (reply->status == ULVIS_FUN_NOT_SUPPORTED) return trace.Leave(u"BIOS not support 4Ch", true);
  g_bOemSecurePlatform = true;
  return true;
}

bool IsSecureBootSupported() {
  UINT8 value[256];
  UINTN size = sizeof value;
  const bool supported =
      !IsError(gRT->GetVariable(u"SetupMode", &kGlobalVariableGuid, nullptr, &size, value));
  LogBox(u"Secure Boot |%a|", supported ? "Support" : "N.Support");
  return supported;
}

std::optional<UINT8> SMI_SecureCapsuleFlash(ByteView capsule) {
  Trace trace(u"SMI_SecureCapsuleFlash");
  const auto reply = FuncSecureCapsuleFlash(capsule);
  LogDetail(u"48h action |%x|\r\n", reply ? reply->cl : 0);
  if (!reply) return trace.Leave(u"CallDriver SMI_OEM_CAPSULE_FLASH fail", std::nullopt);
  if (!reply->Ok()) return trace.Leave(u"byBiosReturn != ULVIS_SUCCESS", std::nullopt);
  return reply->cl;
}

std::optional<OEM_SECURE_FLASH_RESULT> SMI_OemSecureFlash(ByteView image, OemPhase phase) {
  Trace trace(u"SMI_OemSecureFlash");
  const auto reply = FuncOemSecureFlash(image, phase);
  if (!reply) return trace.Leave(u"CallDriver OemSecureFlash fail", std::nullopt);
  if (!reply->Ok()) return trace.Leave(u"byBiosReturn != ULVIS_SUCCESS", std::nullopt);
  return OEM_SECURE_FLASH_RESULT{reply->cl, (reply->ah & 1) != 0, (reply->ah & 2) != 0, (reply->ah & 4) != 0};
}
