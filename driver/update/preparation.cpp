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

namespace {

bool BeginPreparation() {
  ResetFlashPlan();
  return CheckFilteredSelection(/*region_image=*/false) && CheckFlashGeometry();
}

// Whatever its source, an EC image that goes with the firmware is settled before the first write, also on an
// older firmware, which is asked again when the EC's turn comes.
bool CheckEcSize(Trace& trace) {
  if (!IsEcUpdatedWithBios()) return true;
  if (g_dwEcSize == 0) return Refuse(u"An EC update was asked for, and the input has no EC image.");
  return FuncUlvis_21h(g_dwEcSize) || trace.Fail(u"Check EC size fail");
}

}  // namespace

bool GetNewBiosImage_S(ByteView input) {
  Trace trace(u"GetNewBiosImage_S");
  if (!BeginPreparation()) return trace.Fail(u"No safe plan");
  const RegionImage region = IsAnyRegionSelected() ? AloneFlashRegionMap_S(input) : RegionImage::kIsFullImage;
  if (region == RegionImage::kRefused) return trace.Fail(u"AloneFlashRegionMap_S fail");
  if (region == RegionImage::kPlaced) {
    if (!IsRegionSelected(kRegionBios)) return true;
    return (CheckNewRomFVPlatformInfo() || trace.Fail(u"CheckNewRomFVPlatformInfo fail (1)")) &&
           CheckEcSize(trace);
  }
  if (!NewROMFileCheck_S(input)) return trace.Fail(u"New rom file check fail");
  return CheckEcSize(trace) &&
         (CheckNewRomFVPlatformInfo() || trace.Fail(u"CheckNewRomFVPlatformInfo fail (2)"));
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
  if (pfat.kind == PfatKind::kUnsigned) {
    Print(u"Error: PFAT is not signed\n");
    return trace.Mute(false);
  }
  const RegionImage region =
      IsAnyRegionSelected() ? AloneFlashRegionMap(pfat.firmware) : RegionImage::kIsFullImage;
  if (region == RegionImage::kRefused) return trace.Fail(u"AloneFlashRegionMap < 0");
  if (region == RegionImage::kPlaced) {
    if (!IsRegionSelected(kRegionBios)) return trace.Leave(u"bios region - 0", true);
    return CheckNewRomFVPlatformInfo() ? CheckEcSize(trace) : trace.Fail(u"CheckNewRomFVPlatformInfo error");
  }
  if (!NewROMFileCheck(pfat.firmware)) return trace.Fail(u"NewROMFileCheck fail");
  return CheckEcSize(trace) && (CheckNewRomFVPlatformInfo() || trace.Fail(u"CheckNewRomFVPlatformInfo fail"));
}

bool PreparedImageHasVersionTable() { return FindKolv(Clip(m_pbyNewBiosImage, 0, g_dwRomSize)).has_value(); }
