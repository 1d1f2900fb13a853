// The five containers in the driver's image, which the packer fills.
#pragma once

#include "include/container.h"

struct DRIVER_CONTAINERS {
  VELPAK_CONTAINER<0x800000> Bios;
  VELPAK_CONTAINER<0x10000> Ini;
  VELPAK_CONTAINER<0x100000> Ec;
  VELPAK_CONTAINER<0x400> Certificate;  // These two are carried for others; the driver never reads them.
  VELPAK_CONTAINER<0x400> Certificate2;
};

extern DRIVER_CONTAINERS g_sContainers;
