// The real-time clock's alarm, which switches the machine on again after a shutdown.
#pragma once

// True when [AutoWakeup] is on, the machine is to shut down, and the alarm was set.
bool SetAutoWakeupAlarm();
