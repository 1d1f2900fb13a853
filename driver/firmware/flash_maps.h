// Functions 1Eh, 12h and 17h: what lies where in the flash. The maps are kept outside the pool, so that
// lack of memory cannot leave a protected block open.
#pragma once

#include "driver/firmware/flash_part.h"
#include "platform/bytes.h"

constexpr UINT8 kAreaNvStorage = 0x06;
constexpr UINT8 kAreaFactoryCopy = 0x16;

enum RegionType : UINT8 {
  kRegionDesc,
  kRegionBios,
  kRegionMe,
  kRegionGbe,
  kRegionPlatformData,
  kRegionTypes
};

#pragma pack(push, 1)
struct BIOS_MAP_ENTRY {
  UINT8 Type;
  UINT32 Address;
  UINT32 Size;
  UINT32 Attribute;

  FlashRange Range() const { return {Address, Size}; }
};

struct PRIVATE_MAP_ENTRY {
  UINT32 Address;
  UINT32 Size;

  FlashRange Range() const { return {Address, Size}; }
};

struct PROTECTION_MAP_ENTRY {
  UINT8 Type;
  UINT32 Address;
  UINT32 Size;

  FlashRange Range() const { return {Address, Size}; }
};

struct REGION_MAP_ENTRY {
  UINT8 Type;
  UINT32 Offset;
  UINT32 Size;
  UINT8 Access;

  FlashRange Range() const { return {WholeFlash().Start + Offset, Size}; }
};
#pragma pack(pop)

static_assert(sizeof(BIOS_MAP_ENTRY) == 13 && sizeof(PROTECTION_MAP_ENTRY) == 9 &&
              sizeof(REGION_MAP_ENTRY) == 10);

extern std::span<const PRIVATE_MAP_ENTRY> g_pbyPrivateMap;
extern std::span<const PROTECTION_MAP_ENTRY> g_pbyProtectionMap;
extern std::span<const REGION_MAP_ENTRY> g_pbyCurRegionMap;
extern std::span<const REGION_MAP_ENTRY> g_pbyNewRegionMap;

std::span<const BIOS_MAP_ENTRY> GetInternalBiosMap();

bool FuncUlvis_1Eh();
bool FuncUlvis_12h();

// Asks for the regions of the flash and of the image in m_pbyNewBiosImage. Empty answers change nothing.
bool ReadRegionMaps_17h();

const CHAR16* FlashAreaTypeName(UINT8 type);
const CHAR16* SpiRegionName(UINT8 type);
