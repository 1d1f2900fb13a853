// What the SMM side sends to the host through QEMU's debug console: each Call and then its request.
#pragma once

#include "sim/model.h"

namespace sim {

// In place of a function number: the request is the text of a complaint.
constexpr UINT32 kComplaint = 0x100;

}  // namespace sim
