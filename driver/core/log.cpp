#include "driver/core/log.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "driver/core/files.h"
#include "driver/core/strings.h"
#include "driver/core/version.h"
#include "platform/print.h"
#include "platform/services.h"

bool g_DbgLogEnabled;
UINT8 g_DbgLogMaxLevel;

namespace {

constexpr UINTN kDumpLine = 16;
constexpr UINTN kDumpBlock = 256;

constexpr Text16<512> kLoadedLogFileName{u"PEMROX.Log"};

constinit Text16<512> g_DbgLogFileName = kLoadedLogFileName;
Text8<8192> g_DbgLogLine;
// The places where the file of the current name is the log's, as it made the file there: none until the
// log is switched on. A front end that keeps the log on may come back to its own place in a later start.
std::array<WorkingPlace, 4> g_DbgLogPlaces;
UINTN g_DbgLogPlaceCount;
// Whether that file holds lines of this run. Only such a file is the tool's to move.
bool g_DbgLogWritten;
// A line could not be written. The log writes no more until the next start, so that what it holds is a
// true beginning of the run, and a volume that has gone is not asked again for every line.
bool g_DbgLogStopped;
// The console has said that the log stopped.
bool g_DbgLogStopTold;
// A front end switched the log on through its slot, and not only a settings text did.
bool g_DbgLogKept;

// In another working directory, a file of the log's name is not the log's: the log starts anew there
// only when no file has its name.
bool IsLogPlace() {
  const auto places = std::span(g_DbgLogPlaces).first(g_DbgLogPlaceCount);
  return std::ranges::any_of(places, IsWorkingPlace);
}

// With no room left the place is not remembered, and the log will not take its own file there again.
void RememberLogPlace() {
  if (g_DbgLogPlaceCount < g_DbgLogPlaces.size()) {
    g_DbgLogPlaces[g_DbgLogPlaceCount++] = CurrentWorkingPlace();
  }
}

bool IsLogFileHere() {
  if (IsLogPlace()) return true;
  if (!IsFileAbsent(g_DbgLogFileName.chars)) return false;
  RememberLogPlace();
  return true;
}

// The file is closed after every line, so that the log is whole when the firmware resets the machine.
void AppendToLogFile(std::string_view text) {
  if (g_DbgLogStopped) return;
  if (IsLogFileHere() && AppendToFile(g_DbgLogFileName.chars, ViewOf(text))) {
    g_DbgLogWritten = true;
  } else {
    g_DbgLogStopped = true;
  }
}

bool MoveLogFile(const CHAR16* from, const CHAR16* to) {
  const PoolBuffer content = ReadFile(from);
  if (!content || !ReplaceFile(to, content.Bytes())) return false;
  DeleteFileByName(from);
  return true;
}

// The name up to its first dot, the version and ".log": no settings text can name another file as the log.
Text16<512> VersionedName(std::u16string_view name) {
  return Text16<512>::Formatted(u"%s_%s.log", name.substr(0, name.find(u'.')), kDriverVersion);
}

Text8<96> DumpLine(UINTN offset, ByteView line) {
  Text8<3 * kDumpLine + 1> hex{};
  Text8<kDumpLine + 1> characters{};
  for (UINTN i = 0; i < line.size(); ++i) {
    hex.Append(u"%02X%c", line[i], i == 7 ? '-' : ' ');
    characters.Append(u"%c", line[i] >= ' ' && line[i] <= 'z' ? line[i] : '.');
  }
  return Text8<96>::Formatted(u"%04x:  %-48a    %a\r\n", offset, hex.View(), characters.View());
}

}  // namespace

void SetEnableDbgLog(UINT8 level) {
  g_DbgLogKept = true;
  SetEnableDbgLogForStart(level);
}

void SetEnableDbgLogForStart(UINT8 level) {
  if (g_DbgLogEnabled) return;
  g_DbgLogEnabled = true;
  g_DbgLogMaxLevel = std::min(level, kLogDetails);
  g_DbgLogFileName = VersionedName(g_DbgLogFileName.View());
  g_DbgLogPlaceCount = 0;
  RememberLogPlace();
  DeleteFileByName(g_DbgLogFileName.chars);
}

void ForgetStartLog() {
  // A log that stopped holds no true beginning of the next run either.
  if (std::exchange(g_DbgLogStopped, false)) g_DbgLogPlaceCount = 0;
  g_DbgLogStopTold = false;
  if (g_DbgLogKept) return;
  g_DbgLogEnabled = g_DbgLogWritten = false;
  g_DbgLogMaxLevel = 0;
  g_DbgLogFileName = kLoadedLogFileName;
}

void SetDebugLogFileName(std::u16string_view name) {
  if (!g_DbgLogEnabled) {
    // It gets the version when logging is switched on; no file holds lines of this run yet.
    g_DbgLogFileName = Text16<512>::From(name);
    return;
  }
  const auto new_name = VersionedName(name);
  // FAT ignores case: such names are one file, which a move would delete, and which stays the log.
  if (!StrEqualNoCase(g_DbgLogFileName.chars, new_name.chars)) {
    // A file of the new name may be the user's: the log stays where it is.
    if (!IsFileAbsent(new_name.chars)) return;
    g_DbgLogWritten = g_DbgLogWritten && MoveLogFile(g_DbgLogFileName.chars, new_name.chars);
    // Files of the old name elsewhere are not of the new one.
    g_DbgLogPlaceCount = 0;
    if (g_DbgLogWritten) RememberLogPlace();
  }
  g_DbgLogFileName = new_name;
}

void ReportIncompleteLog() {
  if (!g_DbgLogStopped || std::exchange(g_DbgLogStopTold, true)) return;
  Print(u"\nThe log is incomplete: it stopped at a line that could not be written.\n");
}

void WriteLogLine(Format format, FormatArgs args) {
  AsciiSPrint(g_DbgLogLine.chars, format, args);
  AppendToLogFile(g_DbgLogLine.View());
}

void WriteLogBox(Format format, FormatArgs args) {
  Text8<128> line;
  AsciiSPrint(line.chars, format, args);
  Text8<128> frame{};
  UINTN bars = 0;
  for (const CHAR8 c : line.View()) {
    frame.Append(u"%c", c == '|' ? '+' : bars == 0 ? ' ' : '-');
    if (c == '|' && ++bars == 2) break;
  }
  WriteLogLine(u"%a\r\n%a\r\n%a\r\n", {frame.View(), line.View(), frame.View()});
}

void DebugHexDump(ByteView data) {
  if (!IsLogged(kLogDetails)) return;
  for (UINTN start = 0; start < data.size(); start += kDumpBlock) {
    const ByteView block = Clip(data, start, kDumpBlock);
    Text8<2048> text{};
    for (UINTN at = 0; at < block.size(); at += kDumpLine) {
      text.Append(u"%a", DumpLine(start + at, Clip(block, at, kDumpLine)).View());
    }
    LogDetail(u"%a%a", text.View(), block.size() == kDumpBlock ? "\r\n" : "");
  }
}

void LogDump(const CHAR16* heading, ByteView data, const CHAR16* gap) {
  LogDetail(u"%s", heading);
  DebugHexDump(data);
  LogDetail(u"%s%s", heading, gap);
}

void DebugLogEnter(const CHAR16* name) {
  if (!IsLogged(kLogTraces)) return;
  EFI_TIME now{};
  gRT->GetTime(&now, nullptr);
  WriteLogLine(u"===> %s [%02d:%02d:%02d] \n", {name, now.Hour, now.Minute, now.Second});
}

Trace::~Trace() {
  if (name_ == nullptr) return;
  if (reason_ == nullptr) {
    DebugLogPrint(kLogTraces, u"<=== %s\n", name_);
  } else {
    DebugLogPrint(kLogTraces, u"<=== %s (%s)\n", name_, reason_);
  }
}
