#include "driver/update/preparation.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/ec_transfer.h"
#include "driver/firmware/platform_status.h"
#include "driver/package/flash_plan.h"
#include "driver/package/identity.h"
#include "driver/package/pfat.h"
#include "driver/package/region_rules.h"
#include "driver/package/secure_image.h"
#include "driver/package/shell_image.h"
#include "driver/update/image_check.h"
#include "driver/update/pfat_update.h"

namespace {

bool BeginPreparation() {
  ResetFlashPlan();
  return CheckFilteredSelection() && CheckFlashGeometry();
}

// Whatever its source, an EC image that goes with the firmware is settled before the first write, also on an
// older firmware, which is asked again when the EC's turn comes.
bool CheckEcSize(Trace& trace) {
  if (!IsEcUpdatedWithBios()) return true;
  if (g_dwEcSize == 0) return Refuse(u"An EC update was asked for, and the input has no EC image.");
  return FuncUlvis_21h(g_dwEcSize) || trace.Fail(u"Check EC size fail");
}

// A road's two layouts, and the reasons of the exits that follow them.
struct Layouts {
  RegionImage (*region)(ByteView input);
  bool (*full)(ByteView input);
  const CHAR16* region_failed;
  const CHAR16* without_bios;  // None: the step's name alone.
  const CHAR16* region_platform_failed;
  const CHAR16* full_failed;
  const CHAR16* full_platform_failed;
};

constexpr Layouts kSecureLayouts = {
    .region = AloneFlashRegionMap_S,
    .full = NewROMFileCheck_S,
    .region_failed = u"AloneFlashRegionMap_S fail",
    .without_bios = nullptr,
    .region_platform_failed = u"CheckNewRomFVPlatformInfo fail (1)",
    .full_failed = u"New rom file check fail",
    .full_platform_failed = u"CheckNewRomFVPlatformInfo fail (2)",
};

constexpr Layouts kShellLayouts = {
    .region = AloneFlashRegionMap,
    .full = NewROMFileCheck,
    .region_failed = u"AloneFlashRegionMap < 0",
    .without_bios = u"bios region - 0",
    .region_platform_failed = u"CheckNewRomFVPlatformInfo error",
    .full_failed = u"NewROMFileCheck fail",
    .full_platform_failed = u"CheckNewRomFVPlatformInfo fail",
};

// A region image is checked by the platform before its EC size is settled, a full image after.
bool LayOut(const Layouts& road, ByteView input, Trace& trace) {
  const RegionImage region = IsAnyRegionSelected() ? road.region(input) : RegionImage::kIsFullImage;
  if (region == RegionImage::kRefused) return trace.Fail(road.region_failed);
  const bool placed = region == RegionImage::kPlaced;
  if (placed && !IsRegionSelected(kRegionBios)) return trace.Leave(road.without_bios, true);
  if (!placed && !road.full(input)) return trace.Fail(road.full_failed);
  const CHAR16* platform_failed = placed ? road.region_platform_failed : road.full_platform_failed;
  const auto platform = [&trace, platform_failed] {
    return CheckNewRomFVPlatformInfo() || trace.Fail(platform_failed);
  };
  return (!placed || platform()) && CheckEcSize(trace) && (placed || platform());
}

}  // namespace

bool GetNewBiosImage_S(ByteView input) {
  Trace trace(u"GetNewBiosImage_S");
  if (!BeginPreparation()) return trace.Fail(u"No safe plan");
  return LayOut(kSecureLayouts, input, trace);
}

bool LoadFileEx(ByteView file) {
  Trace trace(u"LoadFileEx");
  if (g_sFunctionalSwitch.FlashProtectArea == 1) {
    // Nothing is prepared, so nothing of an earlier update may pass for it.
    FillBytes(m_pbyNewBiosImage, 0);
    return trace.Leave(u"Flash protect area success", true);
  }
  if (!BeginPreparation()) return trace.Fail(u"No safe plan");
  const PfatImage pfat = IsPfatImage(file);
  if (!CheckPfatImage(pfat, /*pfat_on=*/false)) return trace.Mute(false);
  return LayOut(kShellLayouts, pfat.firmware, trace);
}

bool PreparedImageHasVersionTable() { return FindKolv(Clip(m_pbyNewBiosImage, 0, g_dwRomSize)).has_value(); }
