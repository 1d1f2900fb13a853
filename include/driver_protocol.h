// The interface between the flash driver and its front ends. docs/reference.md describes each slot.
#pragma once

#include "include/functional_switch.h"

inline constexpr EFI_GUID gDriverProtocolGuid{
    0x530D4469, 0x5683, 0x4EAD, {0xAF, 0x79, 0x54, 0xD1, 0x88, 0x2B, 0x8A, 0x35}};

// Makers with behaviour of their own, by PCI vendor number.
constexpr UINT16 kVendorVarn = 0x6A11;
constexpr UINT16 kVendorKemlar = 0x6A12;
constexpr UINT16 kVendorPellix = 0x6A13;
constexpr UINT16 kVendorDovrin = 0x6A14;
constexpr UINT16 kVendorDefault = 0x6A15;

struct NEW_IMAGE_INFO {
  Text16<256> ModelName;
  Text16<256> Version;
};

struct FUNCTION_NAME_ENTRY {
  CHAR16 Name[64];
  void* Function;
};

using PROGRESS_CALLBACK = void (*)(UINT8 percent);
using SHELL_EXECUTE_CALLBACK = void (*)(const CHAR16* script);

// Every buffer and text that a slot hands out is pool memory for the caller to free.
// clang-format off
struct DRIVER_PROTOCOL {
  static constexpr EFI_GUID kGuid = gDriverProtocolGuid;

  bool (*ProtoInitialSmi)();
  EFI_STATUS (*ProtoRunShellUpdate)(const UINT8* image, UINT32 size);
  EFI_STATUS (*GetImagePlatformInfo)(const void* image, UINTN size, NEW_IMAGE_INFO* info);
  void (*SetProgressCallback)(PROGRESS_CALLBACK callback);
  EFI_STATUS (*LoadSettings)(CHAR8* text, UINT32* size);
  EFI_STATUS (*RunSecureUpdate)(const UINT8* bios, UINT32 bios_size, const UINT8* ec, UINT32 ec_size);
  bool (*GetPackedBiosImage)(void** buffer, UINTN* size);
  bool (*GetPackedIniImage)(void** buffer, UINTN* size);
  bool (*GetPackedEcImage)(void** buffer, UINTN* size);
  bool (*HasPackedEcImage)();
  bool (*CallFuncUlvis21h)(UINT64* part_size);
  void (*InitAndGetFunctionalSwitch)(FUNCTIONAL_SWITCH* to, BOOLEAN force);
  void (*SetFunctionalSwitch)(const FUNCTIONAL_SWITCH* from);
  bool (*GetImageDriverVersion)(CHAR8* version);
  void (*GetFunctionalSwitch)(FUNCTIONAL_SWITCH* to);
  bool (*ProtoIsSecureImageCheck)(const UINT8* image, UINT32 size);
  EFI_STATUS (*ProtoLoadPackageFD)(const UINT8* file, UINT32 file_size, const CHAR16* name, void** image,
                                   UINT32* image_size);
  void (*SetErrorCode)(UINT32 code);
  UINT64 (*GetErrorCode)();
  CHAR16* (*GetSecurityAcWarning)();
  CHAR16* (*GetLauncherAcWarning)();
  bool (*CheckPwrStatus)();
  void (*GetCurrentBiosInfo)(CHAR16** model, CHAR16** version, UINT8* allow_alp);
  void (*GetOemVendorId)(UINT16* vendor);
  void (*PauseAfterFlash)();
  void (*SetShellExecuteCallback)(SHELL_EXECUTE_CALLBACK callback);
  void* (*GetFunctionByName)(const CHAR16* name);
};
// clang-format on

static_assert(sizeof(NEW_IMAGE_INFO) == 1024 && offsetof(NEW_IMAGE_INFO, Version) == 512);
static_assert(sizeof(FUNCTION_NAME_ENTRY) == 136);
static_assert(sizeof(DRIVER_PROTOCOL) == 27 * sizeof(void*));
static_assert(offsetof(DRIVER_PROTOCOL, RunSecureUpdate) == 0x28);
static_assert(offsetof(DRIVER_PROTOCOL, CallFuncUlvis21h) == 0x50);
static_assert(offsetof(DRIVER_PROTOCOL, ProtoLoadPackageFD) == 0x80);
static_assert(offsetof(DRIVER_PROTOCOL, CheckPwrStatus) == 0xA8);
