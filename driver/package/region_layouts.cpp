#include "driver/package/region_layouts.h"

std::array<REGION_RECORD, kRegionTypes> g_sCurRegion;
std::array<REGION_RECORD, kRegionTypes> g_sNewRegion;

namespace {

// The first entry of a type counts.
void GetRegion(std::span<const REGION_MAP_ENTRY> map, UINT8 type, REGION_RECORD& record) {
  const auto entry = std::ranges::find(map, type, &REGION_MAP_ENTRY::Type);
  if (entry != map.end()) record = {entry->Offset, entry->Size, entry->Access};
}

}  // namespace

void ReadRegionLayouts() {
  for (UINT8 type = 0; type < kRegionTypes; ++type) {
    GetRegion(g_pbyCurRegionMap, type, g_sCurRegion[type]);
    GetRegion(g_pbyNewRegionMap, type, g_sNewRegion[type]);
  }
}

void ForgetRegionLayouts() { g_sCurRegion = g_sNewRegion = {}; }
