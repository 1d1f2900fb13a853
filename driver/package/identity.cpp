#include "driver/package/identity.h"

#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/core/switches.h"
#include "driver/firmware/platform_info.h"
#include "driver/settings/ini_settings.h"
#include "platform/print.h"

NEW_IMAGE_INFO g_sNewImageInfo;
Text16<64> g_wszNewPlatformName;
Text16<64> g_wszNewVersion;

namespace {

// Each field's text follows a '$'.
constexpr UINTN kVersionField = 0x0D;
constexpr UINTN kModelField = 0x26;
constexpr UINTN kLongestField = 255;

std::array<UINT8, 64> g_KolvInfo;

std::optional<std::string_view> ReadField(ByteView image, UINT64 offset) {
  const std::string_view field = ReadText(image, offset, kLongestField);
  return field.starts_with('$') ? std::optional(field.substr(1)) : std::nullopt;
}

// With `tell`, says so when the image has no version table.
EFI_STATUS GetPlatformInfoFromImageBuffer(ByteView image, NEW_IMAGE_INFO& info, bool tell) {
  Trace trace(u"GetPlatformInfoFromImageBuffer");
  const auto table = FindKolv(image);
  if (!table) {
    if (tell) Print(u"Error: The image has no version table (KOLV) to name its model and version.\n");
    return trace.Leave(u"can't find KOLV", EFI_UNSUPPORTED);
  }
  LogDetail(u" KOLV Location : 0x%x\n", *table);
  const auto [version, model] = ReadKolvFields(image, *table);
  if (!version || !model) return trace.Leave(u"incorrect format", EFI_UNSUPPORTED);
  info = {Text16<256>::From(*model), Text16<256>::From(*version)};
  LogDetail(u" BIOS Version : %s\n", info.Version.View());
  LogDetail(u"   Model Name : %s\n", info.ModelName.View());
  return EFI_SUCCESS;
}

// Ends on the running model's entry, or on the last entry when the model is not listed.
void ShowListedIdentity() {
  const auto current = UnicodeToAsciiCopy(g_sCurrentBiosInfo.ModelName.View());
  for (UINTN i = 0; i < std::size(g_sIniSetting.szPlatformName); ++i) {
    const std::string_view name = g_sIniSetting.szPlatformName[i].View();
    if (!name.empty()) {
      g_wszNewPlatformName = Text16<64>::From(name);
      if (g_sIniSetting.dwPlatformVersionFlag == 1) {
        g_wszNewVersion = Text16<64>::From(g_sIniSetting.szVersion[i].View());
      }
    }
    if (name == current.View()) return;
  }
}

}  // namespace

void ForgetImageIdentity() {
  g_sNewImageInfo = {};
  g_wszNewPlatformName = {};
  g_wszNewVersion = {};
  g_KolvInfo = {};
}

std::optional<UINTN> FindKolv(ByteView image) { return FindSignature(image, Signature("#KOLV")); }

KolvFields ReadKolvFields(ByteView image, UINTN table) {
  return {ReadField(image, table + kVersionField), ReadField(image, table + kModelField)};
}

EFI_STATUS GetImagePlatformInfo(const void* image, UINTN size, NEW_IMAGE_INFO* info) {
  if (info == nullptr) return EFI_INVALID_PARAMETER;
  const EFI_STATUS status =
      GetPlatformInfoFromImageBuffer(ViewOf(image, static_cast<UINT32>(size)), g_sNewImageInfo, true);
  if (!IsError(status)) *info = g_sNewImageInfo;
  return status;
}

bool TakeImagePlatformInfo(ByteView image) {
  if (!IsError(GetPlatformInfoFromImageBuffer(image, g_sNewImageInfo, false))) return true;
  g_sNewImageInfo = {};
  return false;
}

bool SetKolvInfo_FD(const void* image, UINT32 size) {
  const ByteView bytes = ViewOf(image, size);
  const auto table = FindKolv(bytes);
  if (!table) {
    LogDetail(u"SetKolvInfo_FD() Signature #KOLV not found.\r\n");
    return false;
  }
  g_KolvInfo = {};
  CopyBytes(g_KolvInfo, bytes.subspan(*table));
  LogDump(u"===== #KOLV Info ===== \n", g_KolvInfo, u"\n");
  g_wszNewPlatformName = Text16<64>::From(ReadText(g_KolvInfo, kModelField + 1, kLongestField));
  g_wszNewVersion = Text16<64>::From(ReadText(g_KolvInfo, kVersionField + 1, kLongestField));
  LogDetail(u"Platform (%s)\r\nVersion  (%s)\r\n\r\n", g_wszNewPlatformName.View(), g_wszNewVersion.View());
  return true;
}

void GetKolvInfo_FD(CHAR16** platform, CHAR16** version) {
  if (platform != nullptr) *platform = GetDispPlatformNew();
  if (version != nullptr) *version = GetDispVersionNew();
  if (g_sFunctionalSwitch.MultiModelName == 0) return LogDetail(u"Multi platform compare (disable)\r\n");
  ShowListedIdentity();
}

CHAR16* GetDispPlatformNew() { return g_wszNewPlatformName.chars; }
CHAR16* GetDispVersionNew() { return g_wszNewVersion.chars; }
