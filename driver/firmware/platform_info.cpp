#include "driver/firmware/platform_info.h"

#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/firmware/low_memory.h"
#include "driver/firmware/smi.h"

CURRENT_BIOS_INFO g_sCurrentBiosInfo;
Text16<256> g_wszCurrentModelName;
Text16<256> g_wszCurrentBiosVersion;
bool g_bAtStatus;

namespace {

constexpr UINTN kModelBytes = 64;
constexpr UINTN kVersionBytes = 255;

// Both fields are shorter than the text, so it ends even when they are full.
Text16<256> TextFromField(ByteView field) {
  std::array<UINT8, sizeof(Text16<256>)> bytes{};
  CopyBytes(bytes, field);
  return std::bit_cast<Text16<256>>(bytes);
}

void SavePlatformInfo_11h(const CURRENT_BIOS_INFO& info) {
  g_sCurrentBiosInfo = info;
  LogDetail(u"\r\n platform information (11h)\r\n"
            u"-------------------------+-----------\r\n"
            u"              Model Name | %s \r\n"
            u"           Model Version | %s \r\n"
            u"                         | \r\n"
            u"        Model name check | %d \r\n"
            u"     Model version check | %d \r\n"
            u"      Allow same version | %d \r\n"
            u"    Verify file checksum | %d \r\n"
            u"    Disable display name | %d \r\n"
            u" Disable display version | %d \r\n"
            u"      Disable comparison | %d \r\n"
            u"         Enable extended | %d \r\n"
            u"                         | \r\n"
            u"       Allow ALP command | %d \r\n\r\n",
            info.ModelName.View(), info.ModelVersion.View(), info.Flag[0], info.Flag[1], info.Flag[2],
            info.Flag[3], info.Flag[4], info.Flag[5], info.Flag[6], info.Flag[7], info.AllowAlp);
}

}  // namespace

bool FuncUlvis_11h() {
  Trace trace(u"FuncUlvis_11h");
  const LowBuffer buffer(kModelBytes + kVersionBytes);
  if (!buffer) return trace.Fail(u"Allocate memory failed");
  const UlvisReply reply = CallUlvis({.function = 0x11, .rdi = buffer.Address()});
  if (!reply.Ok()) {
    LogDetail(u"Ulvis_11h fail. (0x%x)\n", reply.status);
    return trace.Mute(false);
  }
  LogDump(u"===== 11h Info ===== \n", buffer.Bytes().first(160));
  CURRENT_BIOS_INFO info{};
  for (UINTN bit = 0; bit < std::size(info.Flag); ++bit) info.Flag[bit] = reply.ah >> bit & 1;
  info.AllowAlp = info.Flag[kEnableExtended] & reply.cl;
  info.ModelName = TextFromField(buffer.Bytes().first(kModelBytes));
  info.ModelVersion = TextFromField(buffer.Bytes().subspan(kModelBytes));
  SavePlatformInfo_11h(info);
  return true;
}

void GetCurrentBiosInfo(CHAR16** model, CHAR16** version, UINT8* allow_alp) {
  if (model != nullptr) *model = AllocateText(g_sCurrentBiosInfo.ModelName.View());
  if (version != nullptr) *version = AllocateText(g_sCurrentBiosInfo.ModelVersion.View());
  if (allow_alp != nullptr) *allow_alp = g_sCurrentBiosInfo.AllowAlp;
}

EFI_STATUS FuncUlvis_1Ch() {
  constexpr UINT8 kEnrolled = 0x01, kNotStolen = 0x02, kTimeEnough = 0x04, kUnprotected = 0x40,
                  kReported = 0x80;
  Trace trace(u"FuncUlvis_1Ch");
  const UlvisReply reply = CallUlvis({.function = 0x1C});
  if (!reply.Ok()) {
    LogDetail(u"Ulvis_1Ch fail. (0x%x)\n", reply.status);
    return trace.Mute(kPermissionUnanswered);
  }
  const auto is = [&reply](UINT8 bit) { return (reply.cl & bit) != 0; };
  if (!is(kReported)) return trace.Mute(EFI_SUCCESS);
  if (is(kEnrolled)) {
    if (!is(kNotStolen)) return trace.Mute(kStolenMode);
    if (!is(kUnprotected)) return trace.Mute(kAntiTheftActive);
    if (!is(kTimeEnough)) return trace.Mute(kTooLittleTime);
  }
  g_bAtStatus = true;
  return is(kEnrolled) ? EFI_SUCCESS : trace.Mute(EFI_SUCCESS);
}
