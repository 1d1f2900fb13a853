#include "platform/services.h"

EFI_HANDLE gImageHandle;
EFI_SYSTEM_TABLE* gST;
EFI_BOOT_SERVICES* gBS;
EFI_RUNTIME_SERVICES* gRT;

void SaveServices(EFI_HANDLE image, EFI_SYSTEM_TABLE* system) {
  gImageHandle = image;
  gST = system;
  gBS = system->BootServices;
  gRT = system->RuntimeServices;
}
