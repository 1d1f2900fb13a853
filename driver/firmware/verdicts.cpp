#include "driver/firmware/verdicts.h"

#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/firmware/low_memory.h"
#include "driver/firmware/smi.h"

bool g_bCommonFlashAllowed;
UINT16 g_wCommonFlashMsgNumber;
UINT16 g_wCommonFlashAction;

namespace {

constexpr UINT32 kTokensOffset = 0x400;
constexpr UINTN kVersionLimit = 100;
constexpr UINTN kModelLimit = 300;

struct COMMON_FLASH_ANSWER {
  UINT16 Allowed;
  UINT16 MessageNumber;
  UINT16 Action;
};

#pragma pack(push, 1)
struct COND_DATA_BLOCK {
  std::array<UINT8, 8> Tag = Signature("#CHKCNDI");
  UINT32 StructureSize = 0;
  UINT8 Kind = 4;  // In the reply: the verdict.
  UINT8 Count = 1;
  UINT16 Length = 0;
  UINT8 Data[112] = {};
};

struct FACTORY_COPY_BLOCK {
  std::array<UINT8, 4> Tag = Signature("#RDI");
  UINT32 StructureSize = sizeof(FACTORY_COPY_BLOCK);
  UINT8 Kind = 4;
  UINT8 Request = 0xFE;
  UINT32 Unused = 0;
  UINT16 Status = 0;
};
#pragma pack(pop)

static_assert(sizeof(COND_DATA_BLOCK) == 128 && sizeof(FACTORY_COPY_BLOCK) == 16);

// Each item is its number, its value and 0xFF. With every text at its limit they take 817 bytes.
void WritePolicyBlock(ByteSpan out, const COMMON_FLASH_INFO& info) {
  const ByteView values[] = {BytesOf(info.AcPresent),
                             BytesOf(info.DcPresent),
                             BytesOf(info.DcLevel),
                             ViewOf(info.CurVer.substr(0, kVersionLimit)),
                             ViewOf(info.NewVer.substr(0, kVersionLimit)),
                             ViewOf(info.CurModel.substr(0, kModelLimit)),
                             ViewOf(info.NewModel.substr(0, kModelLimit))};
  UINT8 number = 0;
  for (const ByteView value : values) {
    out[0] = ++number;
    CopyBytes(out.subspan(1), value);
    out[value.size() + 1] = 0xFF;
    out = out.subspan(value.size() + 2);
  }
}

}  // namespace

PolicyCall SMI_FlashByBiosCheck(const COMMON_FLASH_INFO& info, ByteView tokens) {
  Trace trace(u"SMI_FlashByBiosCheck");
  if (tokens.size() > EFI_PAGE_SIZE - kTokensOffset) {
    return trace.Leave(u"tokens do not fit", PolicyCall::kNoAttempt);
  }
  const LowBuffer page = AllocatePageBelow16M();
  if (!page) {
    return trace.Leave(IsError(page.Status()) ? u"allocate page fail" : u"buffer is NULL",
                       PolicyCall::kNoPage);
  }
  WritePolicyBlock(page.Bytes().first(kTokensOffset), info);
  CopyBytes(page.Bytes().subspan(kTokensOffset), tokens);

  const UlvisCall call{.function = 0x44, .rsi = page.Address(), .rdi = page.Address() + kTokensOffset};
  const UlvisReply reply = CallUlvis(call, Retry::kCounted);
  if (reply.attempts == 0) return trace.Leave(u"no attempt made", PolicyCall::kNoAttempt);
  if (reply.status == ULVIS_FUN_NOT_SUPPORTED) {
    return trace.Leave(u"byBiosReturn == ULVIS_FUN_NOT_SUPPORTED", PolicyCall::kNotAnswered);
  }
  if (!reply.Ok()) return trace.Leave(u"byBiosReturn != ULVIS_SUCCESS", PolicyCall::kNotAnswered);
  const auto answer = *Read<COMMON_FLASH_ANSWER>(page.Bytes(), kTokensOffset);
  g_bCommonFlashAllowed = answer.Allowed == 1;
  g_wCommonFlashMsgNumber = answer.MessageNumber;
  g_wCommonFlashAction = answer.Action;
  return PolicyCall::kAnswered;
}

std::optional<bool> SMI_CheckCondData(std::string_view version) {
  Trace trace(u"SMI_CheckCondData");
  COND_DATA_BLOCK request;
  if (version.size() > sizeof request.Data) return trace.Leave(u"Data does not fit", std::nullopt);
  request.StructureSize = offsetof(COND_DATA_BLOCK, Data) + version.size();
  request.Length = version.size();
  CopyBytes(request.Data, ViewOf(version));

  const LowBuffer block = CopyBelow4G(BytesOf(request));
  if (!block || !CallUlvis({.function = 0x45, .rcx = block.Address()}, Retry::kCounted).Ok()) {
    return std::nullopt;
  }
  const auto answer = *Read<COND_DATA_BLOCK>(block.Bytes());
  if (answer.Tag != Signature("#CHKCNDO")) return trace.Leave(u"Signature not match", std::nullopt);
  if (answer.StructureSize <= offsetof(COND_DATA_BLOCK, Kind)) {
    return trace.Leave(u"Structure size error", std::nullopt);
  }
  return answer.Kind != 0;
}

bool SMI_FactoryCopyRestore() {
  constexpr UINT16 kUnknownRequest = 0x8000;
  Trace trace(u"SMI_FactoryCopyRestore");
  const LowBuffer block = CopyBelow4G(BytesOf(FACTORY_COPY_BLOCK{}));
  if (!block) return trace.Fail(u"Allocate memory failed");
  NoteWriteSent();
  if (!CallUlvis({.function = 0x49, .rcx = block.Address()}, Retry::kCounted).Ok()) {
    return trace.Fail(u"byBiosReturn != ULVIS_SUCCESS");
  }
  const UINT16 status = Read<FACTORY_COPY_BLOCK>(block.Bytes())->Status;
  return (status & kUnknownRequest) == 0 || trace.Fail(u"BIOS cannot recognize the new type");
}
