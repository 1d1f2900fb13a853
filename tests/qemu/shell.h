// What the tests' EFI applications use of the UEFI shell.
#pragma once

#include "platform/uefi.h"

struct EFI_SHELL_PARAMETERS_PROTOCOL {
  static constexpr EFI_GUID kGuid{0x752F3136, 0x4E16, 0x4FDC, {0xA2, 0x2A, 0xE5, 0xF4, 0x68, 0x12, 0xF4, 0xCA}};
  CHAR16** Argv;
  UINTN Argc;
};

struct EFI_SHELL_PROTOCOL {
  static constexpr EFI_GUID kGuid{0x6302D008, 0x7F9B, 0x4F30, {0x87, 0xAC, 0x60, 0xC9, 0xFE, 0xF5, 0xDA, 0x4E}};
  EFI_STATUS(*Execute)
  (EFI_HANDLE* parent, const CHAR16* command_line, CHAR16** environment, EFI_STATUS* status);
  void* Unused1[7];
  void* (*GetDevicePathFromFilePath)(const CHAR16* path);
};
