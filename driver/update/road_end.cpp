#include "driver/update/road_end.h"

#include "driver/core/life.h"
#include "driver/settings/sources.h"
#include "driver/update/wake_alarm.h"

bool FinishAfterWrite(Trace& trace, bool (*update_ec)(), const CHAR16* failure) {
  if (!update_ec()) {
    // The firmware is new and the EC is not: nothing may reboot into that.
    NoteWriteFailed();
    return trace.Fail(failure);
  }
  SetAutoWakeupAlarm();
  return true;
}

bool EndRoad(bool updated) {
  ReportIncompleteLog();
  if (!updated) {
    NoteRoadEndedBadly();
    ExplainSettingsVariable();
    return false;
  }
  NoteRoadEndedWell();
  DeleteUsedSettingsVariable();
  return true;
}
