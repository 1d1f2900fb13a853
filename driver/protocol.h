// The driver's instance of its protocol.
#pragma once

#include "include/driver_protocol.h"

extern const DRIVER_PROTOCOL mDriverProtocol;

// As the driver was loaded: no code kept for a front end.
void ForgetErrorCode();
