#include "driver/package/flash_plan.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/flash_maps.h"
#include "driver/firmware/secure_flash.h"

namespace {

constexpr UINTN kBlocksPerLine = 16;
constexpr UINTN kBlocksPerEntry = 256;

FlashRange mSuppliedRange;

// The areas of the internal map that a switch opens, whatever else protects them.
bool IsOpenedBySwitch(const BIOS_MAP_ENTRY& area) {
  const FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  return (area.Type == kAreaNvStorage && s.UpdateNvStorage == 1) ||
         (area.Type == kAreaFactoryCopy && s.UpdateFactoryCopy == 1);
}

void OpenAreasOfSwitches() {
  for (const BIOS_MAP_ENTRY& area : GetInternalBiosMap()) {
    if (IsOpenedBySwitch(area)) OpenBlocksInRange(area.Range());
  }
}

// Whether the switches open every byte of the range.
bool IsOpenedWhole(const FlashRange& range) {
  const auto map = GetInternalBiosMap();
  for (UINT64 at = range.Start; at < range.End();) {
    const auto area = std::ranges::find_if(
        map, [at](const BIOS_MAP_ENTRY& a) { return IsOpenedBySwitch(a) && a.Range().Holds(at); });
    if (area == map.end()) return false;
    at = area->Range().End();
  }
  return true;
}

FlashRange Overlap(const FlashRange& one, const FlashRange& other) {
  const UINT64 start = std::max(one.Start, other.Start);
  return {start, std::max(std::min(one.End(), other.End()), start) - start};
}

// A block that holds a byte of the range is kept whole, unless the switches open all those bytes.
void ReserveBlocksTouchedBy(const FlashRange& range) {
  for (ROM_TABLE_ENTRY& block : RomBlocks()) {
    if (!IsOpenedWhole(Overlap(block.Range(), range))) block.Reserved = true;
  }
}

void ReserveProtectedAreas() {
  for (const PROTECTION_MAP_ENTRY& area : g_pbyProtectionMap) {
    if (g_sFunctionalSwitch.FlashArea[area.Type] == 1) {
      LogBox(u"update region |enable| (%02xh) %s (%x)", area.Type, FlashAreaTypeName(area.Type),
             area.Address);
    } else {
      LogDetail(u"Protection |%8x / %8x|\r\n", area.Address, area.Address + area.Size - 1);
      ReserveBlocksTouchedBy(area.Range());
    }
  }
}

Text8<96> TableLine(UINTN index, std::span<const ROM_TABLE_ENTRY> blocks) {
  auto line =
      Text8<96>::Formatted(u"[ %6d ] %08x:  ( %2dK )     ", index, blocks[0].Address, blocks[0].Size / 1024);
  for (UINTN i = 0; i < blocks.size(); ++i) {
    line.Append(u"%c%a", blocks[i].Reserved ? 'R' : '.', i == 7 ? " - " : "");
  }
  return line;
}

}  // namespace

void ClearReserveMarks() {
  mSuppliedRange = WholeFlash();
  for (ROM_TABLE_ENTRY& block : RomBlocks()) block.Reserved = false;
}

void LimitPlanTo(const FlashRange& range) {
  mSuppliedRange = range;
  for (ROM_TABLE_ENTRY& block : RomBlocks()) block.Reserved = !range.Holds(block.Address);
}

FlashRange SuppliedRange() { return mSuppliedRange; }

void OpenBlocksInRange(const FlashRange& range) {
  for (ROM_TABLE_ENTRY& block : RomBlocks()) {
    if (range.Holds(block.Address)) block.Reserved = !mSuppliedRange.Holds(block.Range());
  }
}

void ReserveBlocksOutside(const FlashRange& range) {
  for (ROM_TABLE_ENTRY& block : RomBlocks()) {
    if (!range.Holds(block.Address)) block.Reserved = true;
  }
}

void SetReservedTbl_13h() {
  const FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  const bool secure_boot = IsSecureBootSupported();
  const Trace trace(u"SetReservedTbl_13h");
  PrintRomTable(u"Rom", RomBlocks());
  // What the switches open comes first, so that a block that they open and that holds a byte of another
  // range is kept after all.
  OpenAreasOfSwitches();
  if (s.alp == 1) LogBox(u"ALP |enable|");
  if (s.all == 1) LogBox(u"flash all |enable|a");
  if (s.alp != 1) {
    for (const PRIVATE_MAP_ENTRY& area : g_pbyPrivateMap) ReserveBlocksTouchedBy(area.Range());
    if (s.all != 1) ReserveProtectedAreas();
  }
  if (s.UpdateNvStorage == 1) {
    LogBox(u"update region NV |enable|");
  } else if (secure_boot) {
    // The Secure Boot keys are there.
    for (const BIOS_MAP_ENTRY& area : GetInternalBiosMap()) {
      if (area.Type == kAreaNvStorage) ReserveBlocksTouchedBy(area.Range());
    }
  }
}

bool CheckFlashGeometry() {
  if (g_dwRomSize == 0 || g_dwRomSize > kBiosBufferSize) return Refuse(u"The flash size is not supported.");
  return SumOfBlockSizes() == g_dwRomSize || Refuse(u"The flash blocks do not add up to the flash size.");
}

std::span<const ROM_TABLE_ENTRY> BlocksTouchedBy(const FlashRange& range) {
  if (range.Size == 0) return {};
  const auto blocks = RomBlocks();
  const auto first =
      std::ranges::partition_point(blocks, [&](const auto& b) { return b.Range().End() <= range.Start; });
  return {first,
          std::partition_point(first, blocks.end(), [&](const auto& b) { return b.Address < range.End(); })};
}

bool TouchesReservedBlock(const FlashRange& range) {
  return std::ranges::any_of(BlocksTouchedBy(range), &ROM_TABLE_ENTRY::Reserved);
}

void PrintRomTable(const CHAR16* name, std::span<const ROM_TABLE_ENTRY> table, const CHAR16* gap) {
  if (!IsLogged(kLogDetails)) return;
  LogDetail(u"===== %s Table ===== \n", name);
  for (UINTN start = 0; start < table.size(); start += kBlocksPerEntry) {
    Text8<2048> text{};
    for (UINTN at = start; at < std::min(start + kBlocksPerEntry, table.size()); at += kBlocksPerLine) {
      text.Append(u"%a\n", TableLine(at, Clip(table, at, kBlocksPerLine)).View());
    }
    LogDetail(u"%a\n", text.View());
  }
  LogDetail(u"===== %s Table ===== \n%s", name, gap);
}
