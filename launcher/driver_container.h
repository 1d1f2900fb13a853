// The container that carries the flash driver's image.
#pragma once

#include "include/container.h"

constexpr UINT32 kDriverCapacity = 0x9A0000;

extern VELPAK_CONTAINER<kDriverCapacity> gDriverContainer;
