#include "driver/package/secure_image.h"

#include "driver/core/image_buffers.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/ec_transfer.h"
#include "driver/package/region_rules.h"
#include "platform/pool.h"
#include "platform/print.h"

ByteSpan g_SecureImageBuffer;

bool LoadImage_S(ByteView bios, ByteView ec) {
  Trace trace(u"LoadImage_S");
  FreePoolAndNull(g_SecureImageBuffer);
  PoolBuffer copy(AllocateCopyPool(bios));
  if (!copy) return trace.Fail(u"Allocate BIOS memory fail");
  if (!ec.empty() && !FuncUlvis_21h(ec.size())) return trace.Fail(u"FuncUlvis_21h fail");
  if (!ec.empty() && !AllocateEcBuffer()) return trace.Fail(u"Allocate EC memory fail");
  if (!TakeEcImage(ec)) return trace.Fail(u"EC image too large");
  g_SecureImageBuffer = {copy.Release(), bios.size()};
  return true;
}

bool NewROMFileCheck_S(ByteView input) {
  Trace trace(u"NewROMFileCheck_S");
  const auto image = SplitEcFromFullImage(input);
  if (!image) return trace.Fail(u"EC image too large");
  if (!IsFullImageSizeRight(*image)) return trace.Fail(u"size not match");
  if (!PlaceFullImage(*image)) return trace.Fail(u"image too large");
  if (IsAnyRegionSelected() && !(FuncUlvis_17h() && CheckRegionsOfFullImage())) return trace.Fail(u"fail");
  return true;
}

RegionImage AloneFlashRegionMap_S(ByteView input) {
  Trace trace(u"AloneFlashRegionMap_S");
  constexpr const CHAR16* kFullImage = u"Image size bigger then ROM size";
  const bool is_full_image = IsFullImage(input) && !MayBeEcAndBiosRegion(input);
  if (is_full_image) return trace.Leave(kFullImage, RegionImage::kIsFullImage);
  if (!FuncUlvis_17h()) return trace.Leave(u"FuncUlvis_17h return < -1", RegionImage::kRefused);
  const auto image = SplitEcFromRegionImage(input);
  if (image && IsFullImage(*image)) return trace.Leave(kFullImage, RegionImage::kIsFullImage);
  if (!image || !CheckBiosRegionSize(*image)) return trace.Mute(RegionImage::kRefused);
  const auto target = FindTargetRegion(*image);
  if (!target) {
    Print(u"Error - region size not match with current\n");
    return trace.Leave(u"Size not correct", RegionImage::kRefused);
  }
  return PlaceRegionImage(*image, *target) ? RegionImage::kPlaced : RegionImage::kRefused;
}
