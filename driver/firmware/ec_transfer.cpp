#include "driver/firmware/ec_transfer.h"

#include "driver/core/image_buffers.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/firmware/low_memory.h"
#include "driver/firmware/smi.h"
#include "driver/settings/ini_settings.h"
#include "platform/print.h"

namespace {

constexpr UINT8 kNoSizeIndex = 0xFF;

UINT8 IndexOfSize(UINTN size) {
  const auto* found = std::ranges::find(mSizeByIndex, size);
  return size != 0 && found != mSizeByIndex.end() ? found - mSizeByIndex.begin() : kNoSizeIndex;
}

std::optional<UINT8> Ulvis_21h(UINT8 image_index) {
  Trace trace(u"Ulvis_21h");
  const UlvisReply reply = CallUlvis({.function = 0x21, .rcx = ClCh(0, image_index)});
  if (g_sIniSetting.bIgnore21h) {
    LogDetail(u"Ignore 21h enabled. (0x%x)\r\n", reply.status);
  } else if (!reply.Ok()) {
    LogDetail(u"Ulvis_21h fail. (0x%x)\n", reply.status);
    return trace.Mute(std::nullopt);
  }
  const UINT8 part_index = g_sIniSetting.bIgnore21h ? image_index : reply.cl;
  LogDetail(u"Ec Size Index. (0x%x)\n", part_index);
  return part_index;
}

bool Ulvis_20h(const LowBuffer& piece, UINT8 flag, UINT8 index) {
  Trace trace(u"Ulvis_20h");
  NoteWriteSent();
  const auto size = static_cast<UINT32>(piece.Bytes().size());
  const UlvisCall call{.function = 0x20, .rcx = ClCh(flag, index), .rsi = piece.Address(), .rdi = size};
  return CallUlvis(call).Ok() || trace.Fail(u"ULVIS Fail");
}

}  // namespace

bool IsEcImageSize(UINTN ec_size) { return IndexOfSize(ec_size) != kNoSizeIndex; }

std::optional<UINT32> FuncUlvis_21h(UINTN ec_size) {
  Trace trace(u"FuncUlvis_21h");
  const UINT8 image_index = IndexOfSize(ec_size);
  LogDetail(u"size  - 0x%x\nindex - %d\n", ec_size, image_index);
  if (image_index == kNoSizeIndex) {
    Print(u"Error - EC File size error (0x%x)\n", ec_size);
    return trace.Leave(u"EC file size error", std::nullopt);
  }
  const auto part_index = Ulvis_21h(image_index);
  if (!part_index) {
    PrintText(
        GetMessageString(g_sIniSetting.szEcDockWarning.View(), u"Get EC part information fail.\n").View());
    return trace.Mute(std::nullopt);
  }
  const UINT32 part_size = SizeByIndex(*part_index);
  if (part_size < ec_size) return trace.Leave(u"Ec file is larger than Ec rom part", std::nullopt);
  return part_size;
}

bool FuncUlvis_20h(UINT8 index, UINT32 size, bool last) {
  Trace trace(u"FuncUlvis_20h");
  if (m_pbyEcImage.empty()) return trace.Fail(u"No image buffer");
  const LowBuffer piece(size);
  if (!piece) return trace.Fail(u"Allocate memory failed");
  CopyBytes(piece.Bytes(), Clip(m_pbyEcImage, UINT64{index} * kEcPieceSize));
  return Ulvis_20h(piece, last ? kLastTransfer : kMoreToFollow, index);
}
