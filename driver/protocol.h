// The driver's instance of its protocol.
#pragma once

#include "include/driver_protocol.h"

extern const DRIVER_PROTOCOL mDriverProtocol;
