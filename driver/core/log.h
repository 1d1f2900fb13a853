// The debug log: an 8-bit text file in the working directory. Off until the settings switch it on.
#pragma once

#include "platform/bytes.h"
#include "platform/text.h"

constexpr UINT8 kLogAlways = 0;
constexpr UINT8 kLogTraces = 2;
constexpr UINT8 kLogDetails = 4;

extern bool g_DbgLogEnabled;
extern UINT8 g_DbgLogMaxLevel;

inline bool IsLogged(UINT8 level) { return g_DbgLogEnabled && level <= g_DbgLogMaxLevel; }

// Switches logging on, in a fresh file whose name gets the driver's version. A front end's call keeps the
// log on for good; one for a settings text keeps it on until the next start.
void SetEnableDbgLog(UINT8 level);
void SetEnableDbgLogForStart(UINT8 level);

// A new start: a log that only a settings text switched on is off again, under the name it had at load.
void ForgetStartLog();

// Renames the log. Once logging is on, the name gets the version as the first one did, and the log's file
// moves to it only when no file has that name; otherwise the log stays where it is.
void SetDebugLogFileName(std::u16string_view name);

// Tells on the console, once, that the log stopped at a line that could not be written: at the end of a
// road, and when the driver goes.
void ReportIncompleteLog();

void WriteLogLine(Format format, FormatArgs args);
void WriteLogBox(Format format, FormatArgs args);

template <class... Args>
void DebugLogPrint(UINT8 level, Format format, Args... args) {
  if (IsLogged(level)) WriteLogLine(format, {args...});
}

template <class... Args>
void LogDetail(Format format, Args... args) {
  DebugLogPrint(kLogDetails, format, args...);
}

// Logs a line with a frame around its word in bars:      +------+
//                                                    ALP |enable|
//                                                        +------+
template <class... Args>
void LogBox(Format line, Args... args) {
  if (IsLogged(kLogDetails)) WriteLogBox(line, {args...});
}

void DebugHexDump(ByteView data);

// A hex dump between two copies of a heading, and then a gap.
void LogDump(const CHAR16* heading, ByteView data, const CHAR16* gap = u"");

void DebugLogEnter(const CHAR16* name);

// Logs a step's entry now, and its exit at the end of the scope. The methods say how the step ends and
// pass its result through, so that a failing step is one line.
class Trace {
 public:
  explicit Trace(const CHAR16* name) : step_(name), name_(name) { DebugLogEnter(name); }
  Trace(const Trace&) = delete;
  ~Trace();

  // The last of these calls decides the whole exit line, so that a later failure is never shown under
  // an earlier exit text.

  // The exit line is the step's name, with the reason in parentheses.
  template <class Result>
  Result Leave(const CHAR16* reason, Result result) {
    name_ = step_;
    reason_ = reason;
    return result;
  }
  bool Fail(const CHAR16* reason) { return Leave(reason, false); }

  // The exit line is this text instead of the step's name.
  template <class Result>
  Result LeaveAs(const CHAR16* text, Result result) {
    name_ = text;
    reason_ = nullptr;
    return result;
  }

  // There is no exit line.
  template <class Result>
  Result Mute(Result result) {
    return LeaveAs(nullptr, result);
  }

 private:
  const CHAR16* step_;
  const CHAR16* name_;
  const CHAR16* reason_ = nullptr;
};
