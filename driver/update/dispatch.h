// The shell road's flash step. It takes one of four ways: the firmware's secure capsule update, its OEM
// secure flash, the PFAT update, or the tool's own block write.
#pragma once

#include "platform/bytes.h"

// `file` is the input as it was given; only the full block write uses the prepared image.
bool FlashROM(ByteView file);
