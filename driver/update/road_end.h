// How each road ends: the steps after the firmware's write, and the end of the road itself.
#pragma once

#include "driver/core/log.h"

// After the firmware's write: `update_ec`, the road's EC step, then the wake alarm. When the EC step fails,
// `trace` fails with `failure`, and nothing may reboot into the flash.
bool FinishAfterWrite(Trace& trace, bool (*update_ec)(), const CHAR16* failure);

// Ends the running road as `updated` says, after the log's note of a line it could not write: a road that
// ended well deletes the settings variable that directed it, and any other explains it. Returns `updated`.
bool EndRoad(bool updated);
