#include "driver/package/shell_image.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/ec_transfer.h"
#include "driver/package/kvb.h"
#include "driver/package/markers.h"
#include "driver/package/region_rules.h"
#include "include/container.h"
#include "platform/print.h"

namespace {

bool g_EcImagePresent;

struct Container {
  ByteView data;
  bool overfull;
  bool cut_short;  // The file ends before the header or the data does.
};

// Nothing when the signature is not there.
std::optional<Container> FindContainer(ByteView file, ByteView signature) {
  if (!FindSignature(file, signature)) return std::nullopt;
  const auto found = FindRecord<VELPAK_HEADER>(file, signature);
  const auto data = found ? Slice(found->rest, 0, found->header.DataSize) : std::nullopt;
  if (!data) return Container{{}, false, true};
  return Container{*data, found->header.DataSize > found->header.Capacity, false};
}

std::optional<ByteView> GetSecureImage(ByteView file) {
  Trace trace(u"GetSecureImage");
  LogDetail(u"m_dwRunInputDataSize = %x\n", file.size());
  // What a KVB image's checksums do not cover would be written unchecked.
  file = KvbCheckedBytes(file);
  const auto bios = FindContainer(file, Signature("#_VELPAK_BIOSIMG"));
  if (!bios || bios->cut_short) return trace.Leave(u"Can't find BIOS image", std::nullopt);
  const auto ec = FindContainer(file, Signature("#_VELPAK_EC_IMG_"));
  // The file may have lost the EC image's end, and the EC would be sent what is left.
  if (ec && ec->cut_short) {
    Refuse(u"The file ends inside its EC image.");
    return trace.Leave(u"EC image cut short", std::nullopt);
  }
  if (bios->overfull || (ec && ec->overfull)) {
    return trace.Leave(u"Container beyond its capacity", std::nullopt);
  }
  if (ec && !ec->data.empty()) {
    if (!FuncUlvis_21h(ec->data.size()) || !TakeEcImage(ec->data)) return trace.Mute(std::nullopt);
    g_EcImagePresent = true;
  }
  return bios->data;
}

std::optional<ByteView> LocateImage(ByteView file) {
  if (g_IsSecureBios) return GetSecureImage(file);
  if (!g_bKvbImage && !g_bKvbTrailingData) return file;
  if (IsKvbImage(file)) return GetKvbBiosInfo(file);
  g_bKvbImage = false;
  return std::nullopt;
}

UINTN OffsetIn(ByteView file, ByteView image) { return image.data() - file.data(); }

void LogRegionMatches(ByteView image) {
  LogDetail(u"BIOS region match : %d\nGbE region match : %d\nME region match : %d\n"
            u"ME ign region match : 0\nDESC region match : %d\nPD region match : %d\n",
            DoesRegionTake(kRegionBios, image), DoesRegionTake(kRegionGbe, image),
            DoesRegionTake(kRegionMe, image), DoesRegionTake(kRegionDesc, image),
            DoesRegionTake(kRegionPlatformData, image));
}

void TellWrongSize(ByteView image) {
  Print(u"Error: Size not match!\nImage Size = 0x%x, ROM Size = 0x%x\r\n", image.size(), g_dwRomSize);
}

void TellFullImage(ByteView file, ByteView image) {
  LogDetail(u"NewROMFileCheck: Data Offset - %x\n", OffsetIn(file, image));
  LogDetail(u"NewROMFileCheck: Input Image Size - %x\n", image.size());
}

void TellRegionImage(ByteView file, ByteView image, std::optional<RegionType> target) {
  LogRegionMatches(image);
  if (!target) return;
  LogDetail(u"2\n Region Start Offset - %x\n Input Image Size - %x\n Buffer Offset - %x\n",
            g_sCurRegion[*target].Offset, image.size(), OffsetIn(file, image));
}

bool IsSumRight(ByteView image) {
  return g_sFunctionalSwitch.VerifyChecksum != 1 || SumOfBytes(image) % 0x100 == 0;
}

// The plan runs a second time, whatever the first run gave.
bool PlanRegionsTwice() {
  const bool planned = FuncUlvis_17h();
  SetReservedTbl_17h();
  return planned;
}

constexpr ImageRoad kShellRoad = {
    .tell_wrong_size = TellWrongSize,
    .tell_full_image = TellFullImage,
    .tell_region_image = TellRegionImage,
    .is_sum_right = IsSumRight,
    .plan_regions = PlanRegionsTwice,
};

}  // namespace

void ForgetEcImageOfFile() {
  g_EcImagePresent = false;
  StoreEcImage({});
}

bool IsEcImagePresent() { return g_EcImagePresent; }

bool NewROMFileCheck(ByteView file) {
  Trace trace(u"NewROMFileCheck");
  const auto located = LocateImage(file);
  if (!located) return trace.Mute(false);
  LogDetail(u"dwInputImageSize = %x, dwRomSize = %x\n", located->size(), g_dwRomSize);
  return LayOutFullImage(kShellRoad, file, *located, trace);
}

RegionImage AloneFlashRegionMap(ByteView file) {
  Trace trace(u"AloneFlashRegionMap");
  const auto located = LocateImage(file);
  if (!located) return trace.Mute(RegionImage::kRefused);
  return LayOutRegionImage(kShellRoad, file, *located, trace);
}
