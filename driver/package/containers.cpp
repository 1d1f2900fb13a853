// In a file of its own, so that no reader is compiled knowing that the containers start out empty.
#include "driver/package/containers.h"

// Initialised and writable, and so in .data, where offsets in the file and in memory still agree.
constinit DRIVER_CONTAINERS g_sContainers{
    {EmptyHeader<sizeof g_sContainers.Bios.Data>("$_VELPAK_BIOSIMG"), {}},
    {EmptyHeader<sizeof g_sContainers.Ini.Data>("$_VELPAK_INI_IMG"), {}},
    {EmptyHeader<sizeof g_sContainers.Ec.Data>("$_VELPAK_EC_IMG_"), {}},
    {EmptyHeader<sizeof g_sContainers.Certificate.Data>("$_VELPAK_BIOSCER"), {}},
    {EmptyHeader<sizeof g_sContainers.Certificate2.Data>("$_VELPAK_BIOSCR2"), {}},
};
