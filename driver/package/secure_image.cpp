#include "driver/package/secure_image.h"

#include "driver/core/image_buffers.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/ec_transfer.h"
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

namespace {

void TellWrongSize(ByteView image) {
  Print(u"Error: Image size 0x%x fits neither the flash (0x%x) nor a region.\n", image.size(), g_dwRomSize);
}

constexpr ImageRoad kSecureRoad = {
    .full_image = u"Image size bigger then ROM size",
    .no_layout = u"FuncUlvis_17h return < -1",
    .no_target = u"Size not correct",
    .tell_wrong_size = TellWrongSize,
    .tell_region_image =
        [](ByteView, ByteView image, std::optional<RegionType> target) {
          if (target) return;
          TellWrongSize(image);
          Print(u"Error - region size not match with current\n");
        },
};

}  // namespace

bool NewROMFileCheck_S(ByteView input) {
  Trace trace(u"NewROMFileCheck_S");
  return LayOutFullImage(kSecureRoad, input, input, trace);
}

RegionImage AloneFlashRegionMap_S(ByteView input) {
  Trace trace(u"AloneFlashRegionMap_S");
  return LayOutRegionImage(kSecureRoad, input, input, trace);
}
