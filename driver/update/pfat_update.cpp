#include "driver/update/pfat_update.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/firmware/extra_data.h"
#include "driver/firmware/flash_transfer.h"
#include "driver/firmware/smi.h"
#include "driver/package/flash_plan.h"
#include "driver/package/region_plan.h"
#include "platform/pool.h"
#include "platform/print.h"

namespace {

constexpr UINT8 kCapacityQuery = 0x58;
constexpr UINT8 kStatusQuery = 0x5A;
constexpr UINT16 kHasValue = 0x2000;
constexpr UINT16 kTypeNotSupported = 0x8000;

constexpr EFI_STATUS kNothingSent = 0xFF;
constexpr EFI_STATUS kInterfaceError = ErrorStatus(1);
constexpr EFI_STATUS kWriteError = ErrorStatus(2);
constexpr EFI_STATUS kStatusUnknown = ErrorStatus(3);
constexpr EFI_STATUS kBlockRejected = ErrorStatus(4);

// `value` is set only when the reply carries one.
bool GetStatus41h_Pfat(UINT8 type, UINT32 size, std::optional<UINT64>* value) {
  Trace trace(u"GetStatus41h_Pfat");
  // A failed call leaves this zero, which the first test refuses.
  EXTRA_DATA_BLOCK reply{};
  FuncUlvis_41h(type, size, &reply);
  if (reply.Type != kSizeGivenInBytes && reply.SizeIndex != kSizeGivenInBytes) {
    Print(u"BIOS report block size = 0x%X\nData size index = 0x%X\r\n", reply.Type, reply.SizeIndex);
    return false;
  }
  const UINT32 capacity = reply.SizeIndex == kSizeGivenInBytes ? reply.Size : SizeByIndex(reply.SizeIndex);
  if (capacity < size) {
    Print(u"BIOS report physical size = 0x%lX\nData size for write request = 0x%lX\r\n", capacity, size);
    return trace.Mute(false);
  }
  if ((reply.Flags & kHasValue) != 0 && reply.StructureSize > offsetof(EXTRA_DATA_BLOCK, Value)) {
    if (value != nullptr) *value = reply.Value;
    reply.Flags &= ~kHasValue;
  }
  if (reply.Flags == 0) return true;
  PrintText((reply.Flags & kTypeNotSupported) != 0 ? u"Type not support.\r\n"
                                                   : u"BIOS return data incorrect!");
  return trace.Mute(false);
}

// The blocks replace the flash from where the image was laid out: all of it for a full image, one region for
// the image of a region.
FlashRange BlockRange(const PfatImage& image, UINTN k) {
  const UINT32 size = image.blocks.size() / image.block_count;
  return {SuppliedRange().Start + k * size, size};
}

void GetPfatBlockTbl(const PfatImage& image, std::span<ROM_TABLE_ENTRY> table) {
  const Trace trace(u"GetPfatBlockTbl");
  PrintRomTable(u"BIOS region", BlocksTouchedBy(g_sCurRegion[kRegionBios].Range()), u"\n\n");
  for (UINTN k = 0; k < table.size(); ++k) {
    const FlashRange range = BlockRange(image, k);
    table[k] = {static_cast<UINT32>(range.Start), static_cast<UINT32>(range.Size),
                TouchesReservedBlock(range)};
  }
  PrintRomTable(u"PFAT", table, u"\n\n");
}

// The prepared image's bytes for a range of the flash.
std::optional<ByteView> LaidOutAt(const FlashRange& range) {
  return Slice(Clip(m_pbyNewBiosImage, 0, g_dwRomSize), range.Start - WholeFlash().Start, range.Size);
}

// The checks judged the prepared image, so a block that is sent must hold its bytes.
bool IsBlockLaidOut(const PfatImage& image, UINTN k) {
  const FlashRange range = BlockRange(image, k);
  if (TouchesReservedBlock(range)) return true;
  const auto laid_out = LaidOutAt(range);
  return laid_out && SameBytes(*laid_out, image.blocks.subspan(k * range.Size, range.Size));
}

bool IsLaidOutAsInFlash(const FlashRange& range) {
  const auto laid_out = LaidOutAt(range);
  const auto current = Ulvis_14h(range.Start, range.Size);
  return laid_out && current && SameBytes(current->Bytes(), *laid_out);
}

// A block that touches a reserved one is not sent, and leaves the open flash blocks beside it as they are.
// They must hold the prepared image already, or the update would succeed without it.
bool LeavesNothingOut(const PfatImage& image, UINTN k) {
  const FlashRange range = BlockRange(image, k);
  if (!TouchesReservedBlock(range)) return true;
  for (const ROM_TABLE_ENTRY& block : BlocksTouchedBy(range)) {
    const UINT64 start = std::max<UINT64>(block.Address, range.Start);
    const FlashRange open{start, std::min(block.Range().End(), range.End()) - start};
    if (!block.Reserved && !IsLaidOutAsInFlash(open)) return false;
  }
  return true;
}

bool EveryBlock(const PfatImage& image, bool (*check)(const PfatImage&, UINTN)) {
  for (UINTN k = 0; k < image.block_count; ++k) {
    if (!check(image, k)) return false;
  }
  return true;
}

void BuildPacket(const PfatImage& image, UINTN k, ByteSpan packet) {
  for (const ByteView parts : {image.header_chunks, image.blocks, image.certificate_chunks}) {
    const UINTN size = parts.size() / image.block_count;
    CopyBytes(packet, parts.subspan(k * size, size));
    packet = packet.subspan(size);
  }
}

EFI_STATUS SendPacket(ByteView packet, UINT8 control, UINT8 index, UINT64& block_status) {
  if (!GetStatus41h_Pfat(kCapacityQuery, packet.size(), nullptr)) return kInterfaceError;
  if (!FuncUlvis_42h(control, packet, index)) return kWriteError;
  // Without a status the block may have been refused as well as written.
  std::optional<UINT64> status;
  if (!GetStatus41h_Pfat(kStatusQuery, 0, &status) || !status) return kStatusUnknown;
  block_status = *status;
  return block_status == 0 ? EFI_SUCCESS : kBlockRejected;
}

void ShowProgress(UINTN percent) {
  Print(u"\r                           PFAT updating    %3ld %% ", percent);
}

EFI_STATUS SendBlocks(const PfatImage& image, std::span<const ROM_TABLE_ENTRY> table, ByteSpan packet,
                      UINT64& block_status) {
  UINTN end = table.size();
  while (end > 0 && table[end - 1].Reserved) --end;
  for (UINTN k = 0; k < table.size(); ++k) {
    if (table[k].Reserved) {
      LogDetail(u"%02d block protected ( 0x%08x )\n", k, table[k].Address);
      continue;
    }
    const UINT8 control = k + 1 == end ? kLastTransfer : kMoreToFollow;
    LogDetail(u"%3d block updating ( 0x%02x )\n", k, control);
    BuildPacket(image, k, packet);
    const EFI_STATUS status = SendPacket(packet, control, static_cast<UINT8>(k), block_status);
    if (IsError(status)) return status;
    ShowProgress((k + 1) * 100 / table.size());
  }
  return end != 0 ? EFI_SUCCESS : kNothingSent;
}

EFI_STATUS RunPfatFlash(const PfatImage& image, UINT64& block_status) {
  Trace trace(u"RunPfatFlash");
  const UINTN count = image.block_count;
  const UINTN total = image.header_chunks.size() + image.blocks.size() + image.certificate_chunks.size();
  const PoolBuffer packet(AllocatePool(count != 0 ? total / count : 0));
  const PoolBuffer memory(AllocatePool(count * sizeof(ROM_TABLE_ENTRY)));
  if (!packet || !memory) return trace.Leave(u"Allocate memory failed", EFI_OUT_OF_RESOURCES);
  const std::span table(reinterpret_cast<ROM_TABLE_ENTRY*>(memory.Bytes().data()), count);
  GetPfatBlockTbl(image, table);
  const EFI_STATUS status = SendBlocks(image, table, packet.Bytes(), block_status);
  ShowProgress(100);
  DebugLogPrint(kLogTraces, u"<=== RunPfatFlash (%d)\n", static_cast<INT32>(status));
  return status;
}

}  // namespace

std::optional<UINT8> QueryPfatSupport() { return Ulvis_41h(kCapacityQuery, 0, nullptr); }

bool IsPfatImageValid(const PfatImage& image) {
  return image.valid && image.blocks.size() == image.firmware.size() &&
         WholeFlash().Holds({SuppliedRange().Start, image.blocks.size()});
}

bool CheckPfatImage(const PfatImage& image, bool pfat_on) {
  if (image.kind == PfatKind::kUnsigned) {
    Print(u"Error: PFAT is not signed\n");
    return false;
  }
  if (!pfat_on) return true;
  if (image.kind == PfatKind::kPlain) {
    Print(u"Error : It only supports to flash signed PFAT image on current platform.\r\n"
          u"The image to be updated is not a PFAT image.\r\n");
    return false;
  }
  if (IsPfatImageValid(image)) {
    SetReservedTbl_13h();
    if (EveryBlock(image, IsBlockLaidOut)) return true;
  }
  Print(u"Error : PFAT image NOT valid.\r\n");
  return false;
}

bool PlanPfatFlash(const PfatImage& image) {
  if (EveryBlock(image, LeavesNothingOut)) return true;
  Refuse(u"A PFAT block that touches a protected block holds new bytes.");
  Print(u"Build the image so that it holds the flash's bytes beside each protected block.\n");
  return false;
}

bool FlashPfatImage(const PfatImage& image) {
  UINT64 block_status = 0;
  const EFI_STATUS status = RunPfatFlash(image, block_status);
  if (!IsError(status)) return true;
  NoteWriteFailed();
  if (status == kInterfaceError) Print(u"Error : PFAT interface error.\r\n");
  if (status == kWriteError) Print(u"Error : PFAT write error.\r\n");
  if (status == kStatusUnknown) Print(u"ULVIS : Extra Data communcation error in SMI!\r\n");
  if (status == kBlockRejected) {
    Print(u"Error : PFAT update failed.\r\nError code : 0x%016llX\r\n", block_status);
  }
  return false;
}
