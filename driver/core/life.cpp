#include "driver/core/life.h"

#include "driver/core/log.h"

namespace {

Life mLife;
bool mWriteSent;  // By the road that runs, or that ran last.

}  // namespace

Life DriverLife() { return mLife; }

bool IsDriverStarted() { return mLife != Life::kNotStarted; }

void ForgetLife() { mLife = Life::kNotStarted; }
void NoteDriverStarted() { mLife = Life::kStarted; }

void NoteRoadRunning() {
  mLife = Life::kRoadRunning;
  mWriteSent = false;
}

void NoteWriteSent() {
  if (mLife == Life::kRoadRunning) mWriteSent = true;
}

void NoteWriteFailed() { mLife = Life::kRoadFailed; }

void NoteRoadEndedWell() {
  if (mLife == Life::kRoadRunning) mLife = Life::kRoadEndedWell;
}

void NoteRoadEndedBadly() {
  if (mLife == Life::kRoadRunning) mLife = mWriteSent ? Life::kRoadFailed : Life::kRoadRefused;
}

bool RefuseDuringRoad(const CHAR16* slot) {
  if (mLife != Life::kRoadRunning) return false;
  DebugLogPrint(kLogTraces, u"%s refused: an update is running.\n", slot);
  return true;
}
