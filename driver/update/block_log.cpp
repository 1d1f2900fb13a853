#include "driver/update/block_log.h"

#include "driver/core/log.h"
#include "driver/firmware/flash_maps.h"

namespace {

constexpr UINTN kRecordsPerLine = 16;
constexpr UINT8 kPrivateArea = 0x17;

using Record = BlockLog::Record;
using Records = std::span<const Record>;

constexpr CHAR8 Base32Digit(UINT8 number) {
  return static_cast<CHAR8>(number < 10 ? '0' + number : 'a' + number - 10);
}

void LogLegend() {
  Text8<384> legend{"  hex   base32  \r\n------+---------\r\n"};
  for (UINT8 number = 0xF; number < 32; ++number) {
    legend.Append(u"%4Xh    %c    \r\n", number, Base32Digit(number));
  }
  LogDetail(u"%a\r\n", legend.View());
}

template <class Entry>
const Entry* FindHolder(std::span<const Entry> map, const Record& record) {
  const auto entry =
      std::ranges::find_if(map, [&](const Entry& e) { return e.Range().Holds(record.address); });
  return entry != map.end() ? &*entry : nullptr;
}

CHAR8 ResultLetter(const Record& record) { return static_cast<CHAR8>(record.result); }

CHAR8 AreaLetter(const Record& record) {
  if (FindHolder(g_pbyPrivateMap, record) != nullptr) return Base32Digit(kPrivateArea);
  const auto* area = FindHolder(g_pbyProtectionMap, record);
  return area != nullptr ? Base32Digit(area->Type) : '.';
}

CHAR8 RegionLetter(const Record& record) {
  const auto* region = FindHolder(g_pbyCurRegionMap, record);
  return region != nullptr ? static_cast<CHAR8>(SpiRegionName(region->Type)[0]) : '.';
}

Text8<20> Column(Records line, CHAR8 (*letter_of)(const Record&)) {
  Text8<20> column{"         -         "};
  for (UINTN i = 0; i < line.size(); ++i) column.chars[i < 8 ? i : i + 3] = letter_of(line[i]);
  return column;
}

void LogGroup(UINTN first_index, Records group) {
  if (!IsLogged(kLogDetails) || group.empty()) return;
  Text8<1024> text{};
  for (UINTN at = 0; at < group.size(); at += kRecordsPerLine) {
    const Records line = Clip(group, at, kRecordsPerLine);
    text.Append(u"[ %6x ] %08x:              %a    %a    %a\r\n", first_index + at, line[0].address,
                Column(line, ResultLetter).View(), Column(line, AreaLetter).View(),
                g_pbyCurRegionMap.empty() ? "" : Column(line, RegionLetter).View());
  }
  LogDetail(u"%a", text.View());
}

}  // namespace

BlockLog::~BlockLog() {
  const UINTN remainder = count_ % group_.size();
  LogGroup(count_ - remainder, Records(group_).first(remainder));
}

void BlockLog::LogBlockResult(UINT32 address, BlockResult result) {
  if (count_ == 0 && IsLogged(kLogDetails)) LogLegend();
  group_[count_++ % group_.size()] = {address, result};
  if (count_ % group_.size() == 0) LogGroup(count_ - group_.size(), group_);
  if (count_ % (2 * group_.size()) == 0) LogDetail(u"\r\n");
}
