#include "driver/update/wake_alarm.h"

#include "driver/core/log.h"
#include "driver/firmware/finish.h"
#include "driver/settings/ini_settings.h"
#include "driver/settings/options.h"
#include "platform/hardware.h"
#include "platform/services.h"

namespace {

constexpr UINT16 kRtcIndexPort = 0x70;
constexpr UINT16 kRtcDataPort = 0x71;
constexpr UINT8 kStopUpdates = 0x80;
constexpr UINT8 kAlarmInterrupt = 0x20;
constexpr UINT32 kSecondsPerDay = 24 * 60 * 60;

enum RtcRegister : UINT8 {
  kSeconds,
  kSecondsAlarm,
  kMinutes,
  kMinutesAlarm,
  kHours,
  kHoursAlarm,
  kRegisterB = 0x0B,
  kRegisterC = 0x0C,
};

UINT8 ReadRtc(RtcRegister index) {
  IoWrite8(kRtcIndexPort, index);
  return IoRead8(kRtcDataPort);
}

void WriteRtc(RtcRegister index, UINT8 value) {
  IoWrite8(kRtcIndexPort, index);
  IoWrite8(kRtcDataPort, value);
}

constexpr UINT8 Bcd(UINT32 value) { return value / 10 * 16 + value % 10; }

void LogClock(UINT32 second_of_day) {
  const UINT8 hours = ReadRtc(kHours);
  const UINT8 minutes = ReadRtc(kMinutes);
  const UINT8 seconds = ReadRtc(kSeconds);
  LogBox(u"|RTC| %2d:%2d:%2d /%d", hours, minutes, seconds, second_of_day);
}

// The clock is taken to run in BCD and 24-hour mode.
void ProgramAlarm(UINT32 second_of_day) {
  const UINT32 hour = second_of_day / 3600;
  const UINT32 minute = second_of_day / 60 % 60;
  const UINT32 second = second_of_day % 60;
  LogBox(u"|SET| %2d:%2d:%2d /%d", hour, minute, second, second_of_day);
  LogDetail(u"+---+             \r\n|BCD| %2d:%2d:%2d \r\n+---+             \r\n", Bcd(hour), Bcd(minute),
            Bcd(second));
  // Reading register C clears an alarm that is still pending.
  ReadRtc(kRegisterC);
  const UINT8 control = ReadRtc(kRegisterB);
  WriteRtc(kRegisterB, control | kStopUpdates);
  WriteRtc(kSecondsAlarm, Bcd(second));
  WriteRtc(kMinutesAlarm, Bcd(minute));
  WriteRtc(kHoursAlarm, Bcd(hour));
  WriteRtc(kRegisterB, (control & ~kStopUpdates) | kAlarmInterrupt);
}

}  // namespace

bool SetAutoWakeupAlarm() {
  if (!g_sIniSetting.bAutoWakeup) return false;
  EFI_TIME time{};
  if (IsError(gRT->GetTime(&time, nullptr)) || time.Hour > 23 || time.Minute > 59 || time.Second > 59) {
    return false;
  }
  LogBox(u"[AutoWakeup] |enable| %02d:%02d:%02d", time.Hour, time.Minute, time.Second);
  if (g_sIniSetting.dwFlashCompleteAction != kActionShutdown && !CmdS) {
    LogBox(u"action |NOT| shutdown");
    return false;
  }
  const UINT32 now = time.Hour * 3600 + time.Minute * 60 + time.Second;
  LogClock(now);
  // The alarm holds only a time of day.
  const UINT64 wake = UINT64{now} + g_sIniSetting.dwAutoWakeupInterval;
  if (wake >= kSecondsPerDay) LogDetail(u"day +1 |%d|\r\n", wake % kSecondsPerDay);
  ProgramAlarm(wake % kSecondsPerDay);
  return true;
}
