#include "driver/update/version_compare.h"

#include "driver/core/image_buffers.h"
#include "driver/core/strings.h"
#include "driver/core/switches.h"
#include "driver/firmware/flash_transfer.h"
#include "driver/firmware/verdicts.h"
#include "driver/package/flash_plan.h"
#include "driver/settings/ini_settings.h"

namespace {

using Version = Text8<256>;

template <class T>
VersionResult Compare(const T& new_value, const T& current) {
  if (new_value == current) return VersionResult::kEqual;
  return new_value < current ? VersionResult::kOlder : VersionResult::kNewer;
}

Version WithoutLetters(std::string_view version) {
  auto text = Version::From(version);
  std::ranges::replace_if(
      text.chars, [](CHAR8 c) { return ToLower(c) >= 'a' && ToLower(c) <= 'z'; }, ' ');
  return text;
}

std::optional<UINT64> NextNumber(std::string_view& rest) {
  while (!rest.empty()) {
    const std::string_view piece = AsciiStrTrimChar(AsciiStrTok(rest, "."), ' ');
    if (!piece.empty()) return AsciiDecToUint64(piece);
  }
  return std::nullopt;
}

// Number by number, so V1.5 equals 1.05. A version that runs out first is the older.
VersionResult BiosVerCmp(std::string_view new_version, std::string_view current) {
  const Version new_numbers = WithoutLetters(new_version);
  const Version current_numbers = WithoutLetters(current);
  new_version = new_numbers.View();
  current = current_numbers.View();
  for (;;) {
    const auto new_number = NextNumber(new_version);
    const auto current_number = NextNumber(current);
    if (!new_number || new_number != current_number) return Compare(new_number, current_number);
  }
}

// A mask's characters: N compares exactly, T without case, X and '.' not at all; D may be absent.
VersionResult BiosVerFmtCmp(std::string_view mask, std::string_view new_version, std::string_view current) {
  const UINTN leading = std::min(mask.find_first_not_of('D'), mask.size());
  const UINTN used = mask.size() - (leading != 0 ? leading : std::ranges::count(mask, 'D'));
  const auto fits = [&](std::string_view version) {
    return version.size() >= used && version.size() <= mask.size();
  };
  if (!fits(new_version) || !fits(current)) return VersionResult::kBadFormat;
  if (leading != 0 && used != 0) {
    new_version.remove_prefix(new_version.size() - used);
    current.remove_prefix(current.size() - used);
  }
  mask = mask.substr(leading, used);
  if (mask.find_first_not_of("NTX.") != mask.npos) return VersionResult::kBadFormat;

  const auto at = [mask](std::string_view version, UINTN i) -> CHAR8 {
    if (i >= version.size()) return 0;
    if (i >= mask.size() || mask[i] == 'N') return version[i];
    return mask[i] == 'T' ? ToLower(version[i]) : '.';
  };
  UINTN i = 0;
  while (i < new_version.size() && at(new_version, i) == at(current, i)) ++i;
  return Compare(at(new_version, i), at(current, i));
}

}  // namespace

VersionResult VersionCmp(std::string_view new_version, std::string_view current) {
  const FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  if (s.VersionCheckByBios != 0) {
    const auto accepted = SMI_CheckCondData(new_version);
    if (!accepted) return VersionResult::kFirmwareSilent;
    if (!*accepted) return VersionResult::kFirmwareRefused;
  }
  if (new_version.empty() || current == "N/A") return VersionResult::kNotComparable;
  const std::string_view mask = g_sIniSetting.szVersionFormat.View().substr(0, Version::kMaxLength);
  const VersionResult result = s.EnableVersionFormat != 0 ? BiosVerFmtCmp(mask, new_version, current)
                                                          : BiosVerCmp(new_version, current);
  return result == VersionResult::kEqual && s.AllowSameVersionUpdate == 0 ? VersionResult::kSameNotAllowed
                                                                          : result;
}

bool DoesFlashHoldPreparedImage() {
  // The write runs the plan again, and gets the same marks.
  SetReservedTbl_13h();
  for (const ROM_TABLE_ENTRY& block : RomBlocks()) {
    if (block.Reserved) continue;
    const auto current = Ulvis_14h(block.Address, block.Size);
    const ByteView prepared = Clip(m_pbyNewBiosImage, block.Address - g_dwRomBase, block.Size);
    if (!current || !SameBytes(current->Bytes(), prepared)) return false;
  }
  return true;
}
