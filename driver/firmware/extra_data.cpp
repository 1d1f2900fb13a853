#include "driver/firmware/extra_data.h"

#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/firmware/low_memory.h"
#include "driver/firmware/smi.h"

std::optional<UINT8> Ulvis_41h(UINT8 type, UINT32 size, EXTRA_DATA_BLOCK* answer) {
  constexpr UINT32 kRequestSize = offsetof(EXTRA_DATA_BLOCK, Flags);
  const EXTRA_DATA_BLOCK request{Signature("#EDI"), kRequestSize, type, kSizeGivenInBytes, size, 0, 0, {}};
  LogDump(u"===== 41h Alpha ===== \n", BytesOf(request).first(kRequestSize), u"\n");
  const LowBuffer block = CopyBelow4G(BytesOf(request));
  const UlvisReply reply = block ? CallUlvis({.function = 0x41, .rcx = block.Address()}) : UlvisReply{};
  if (!reply.Ok()) {
    LogDetail(u"Ulvis_41h fail. (0x%x), times=%d\n", reply.status, reply.attempts);
    return reply.attempts != 0 ? std::optional(reply.status) : std::nullopt;
  }
  if (answer != nullptr) *answer = *Read<EXTRA_DATA_BLOCK>(block.Bytes());
  LogDump(u"===== 41h Info ===== \n", block.Bytes(), u"\n");
  return ULVIS_SUCCESS;
}

bool FuncUlvis_41h(UINT8 type, UINT32 size, EXTRA_DATA_BLOCK* answer) {
  const Trace trace(u"FuncUlvis_41h");
  return Ulvis_41h(type, size, answer) == ULVIS_SUCCESS;
}

bool FuncUlvis_42h(UINT8 control, ByteView data, UINT8 index) {
  Trace trace(u"FuncUlvis_42h");
  const auto size = static_cast<UINT32>(data.size());
  LogDetail(u"===== 42h Alpha ===== \n");
  DebugHexDump(Clip(data, 0, 32));
  LogDetail(u"===== 42h (0x%x) ==== \n\n", size);
  const LowData source(data);
  if (!source) return trace.Fail(u"Allocate memory failed");
  NoteWriteSent();
  const UlvisReply reply =
      CallUlvis({.function = 0x42, .rcx = ClCh(control, index), .rsi = source.Address(), .rdi = size});
  if (!reply.Ok()) LogDetail(u"Ulvis_42h fail. (0x%x), times=%d\n", reply.status, reply.attempts);
  return reply.Ok();
}
