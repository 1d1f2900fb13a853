#include "driver/firmware/notify.h"

#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/firmware/low_memory.h"
#include "driver/firmware/smi.h"
#include "driver/settings/options.h"
#include "platform/services.h"

namespace {

constexpr const CHAR16* mApStepName[] = {u"ap terminate",  u"ap luanch", u"b4. Ulvis 14h", u"b4. Ulvis 15h",
                                         u"b4. Ulvis 20h", u"b4. Dlg",   u"af. Dlg",       u"Reserved"};

constexpr UINTN kMostDiscardedKeys = 4096;

// A list of 19h is terminated texts, one after the other, and then 0xFF.
constexpr UINTN kCustomListSize = 100;

Text8<32> g_pOemCustomList[kCustomListSize];
UINT32 g_dwOemCustomCount;

void ParseOemCustomList_19h(ByteView reply) {
  LogDetail(u"\r\nOEM/ODM customization-1 (19h)\r\n-----+-----------------\r\n");
  g_dwOemCustomCount = 0;
  for (UINTN start = 0, at = 0; at < reply.size() && reply[at] != 0xFF; ++at) {
    if (reply[at] != 0) continue;
    Text8<32>& slot = g_pOemCustomList[g_dwOemCustomCount++];
    slot = Text8<32>::From(ReadText(reply, start, at - start));
    LogDetail(u"      %a\r\n", slot.View());
    start = at + 1;
  }
}

}  // namespace

bool FuncUlvis_1Fh(UINT32 code) {
  LogDetail(u" Ulvis_1Fh \r\n----+-----------------\r\n %02d    %s\r\n\r\n\r\n", code,
            mApStepName[std::min<UINT32>(code, 7)]);
  const UlvisReply reply = CallUlvis({.function = 0x1F, .rcx = code & 0xFF});
  if (!reply.Ok()) LogRefusal(0x1F, reply.attempts != 0 ? reply.status : ULVIS_FUN_NOT_SUPPORTED);
  return reply.Ok();
}

CHAR16 WaitAnyKey() {
  FuncUlvis_1Fh(kBeforeDialog);
  EFI_INPUT_KEY key{};
  EFI_STATUS status = EFI_NOT_READY;
  while (status == EFI_NOT_READY) status = gST->ConIn->ReadKeyStroke(gST->ConIn, &key);
  FuncUlvis_1Fh(kAfterDialog);
  return key.UnicodeChar;
}

bool WaitForLetter(CHAR16 letter) {
  // A key typed ahead, or one held down since the prompt before, would answer a question not yet read. The
  // bound keeps an input that never runs dry from holding the tool.
  EFI_INPUT_KEY key{};
  for (UINTN read = 0; read < kMostDiscardedKeys && !IsError(gST->ConIn->ReadKeyStroke(gST->ConIn, &key));
       ++read) {
  }
  return ToLower(WaitAnyKey()) == letter;
}

bool SMI_OemOdmCustom2(FlashPhase phase, FlashResult result) {
  const Trace trace(u"Ulvis 1Ah");
  const UINT32 rcx = ClCh(static_cast<UINT8>(phase), static_cast<UINT8>(result));
  return CallUlvis({.function = 0x1A, .rcx = rcx}, Retry::kOnceWithoutStall).OkOrNotSupported();
}

bool FuncUlvis_19h() {
  const LowBuffer buffer(kCustomListSize);
  if (!buffer) return false;
  const ByteSpan list = buffer.Bytes();
  const std::string_view command = CmdMFG ? "MFG" : "";
  CopyBytes(list, ViewOf(command));
  list[command.size() + 1] = 0xFF;
  LogDump(u"===== 19h Alpha ===== \r\n", list.first(32), u"\r\n");
  const UlvisReply reply = CallUlvis({.function = 0x19, .rcx = 1, .rdi = buffer.Address()}, Retry::kOnce);
  if (!reply.Ok()) {
    LogRefusal(0x19, reply.status);
    return false;
  }
  LogDump(u"===== 19h Info ===== \r\n", list.first(32), u"\r\n");
  ParseOemCustomList_19h(list);
  return true;
}
