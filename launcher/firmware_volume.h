// The search for the one firmware volume that must not be in the driver's image while it is loaded.
#pragma once

#include "platform/bytes.h"

// The first volume in a firmware image that holds the marked file.
std::optional<ByteView> FindFvWithFile(ByteView image);
