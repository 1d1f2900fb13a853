// The part of UEFI that the tool uses. Table slots that it never calls stay untyped.
//
// There is no calling-convention macro: the EFI images are compiled for a target whose default is the
// UEFI convention, and on the host both sides of every call are compiled alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using UINT8 = std::uint8_t;
using UINT16 = std::uint16_t;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using INT32 = std::int32_t;
using INT64 = std::int64_t;
using UINTN = std::size_t;
using CHAR8 = char;
using CHAR16 = char16_t;
// What another image hands in may be any byte. Results are `bool`, which has the same size and values.
using BOOLEAN = UINT8;
using EFI_HANDLE = void*;
using EFI_STATUS = UINT64;

constexpr EFI_STATUS ErrorStatus(UINT32 number) { return 0x8000000000000000 | number; }
constexpr bool IsError(EFI_STATUS status) { return status >= ErrorStatus(0); }

constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = ErrorStatus(1);
constexpr EFI_STATUS EFI_INVALID_PARAMETER = ErrorStatus(2);
constexpr EFI_STATUS EFI_UNSUPPORTED = ErrorStatus(3);
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = ErrorStatus(4);
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = ErrorStatus(5);
constexpr EFI_STATUS EFI_NOT_READY = ErrorStatus(6);
constexpr EFI_STATUS EFI_DEVICE_ERROR = ErrorStatus(7);
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = ErrorStatus(9);
constexpr EFI_STATUS EFI_VOLUME_FULL = ErrorStatus(11);
constexpr EFI_STATUS EFI_NO_MEDIA = ErrorStatus(12);
constexpr EFI_STATUS EFI_NOT_FOUND = ErrorStatus(14);
constexpr EFI_STATUS EFI_ACCESS_DENIED = ErrorStatus(15);
constexpr EFI_STATUS EFI_ALREADY_STARTED = ErrorStatus(20);
constexpr EFI_STATUS EFI_SECURITY_VIOLATION = ErrorStatus(26);

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  std::array<UINT8, 8> Data4;

  bool operator==(const EFI_GUID&) const = default;
};

// Console

struct EFI_INPUT_KEY {
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
};

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
  void* Reset;
  EFI_STATUS (*ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, EFI_INPUT_KEY* key);
};

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  using Self = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
  void* Reset;
  EFI_STATUS (*OutputString)(Self* self, const CHAR16* text);
  void* TestString;
  void* QueryMode;
  EFI_STATUS (*SetMode)(Self* self, UINTN mode);
  EFI_STATUS (*SetAttribute)(Self* self, UINTN attribute);
  EFI_STATUS (*ClearScreen)(Self* self);
  EFI_STATUS (*SetCursorPosition)(Self* self, UINTN column, UINTN row);
  EFI_STATUS (*EnableCursor)(Self* self, BOOLEAN visible);
};

// Files and devices

constexpr UINT64 EFI_FILE_MODE_READ = 1;
constexpr UINT64 EFI_FILE_MODE_WRITE = 2;
constexpr UINT64 EFI_FILE_MODE_CREATE = 0x8000000000000000;
constexpr UINT64 EFI_FILE_DIRECTORY = 0x10;
constexpr UINT64 kEndOfFile = ~UINT64{0};

struct EFI_FILE_PROTOCOL {
  using Self = EFI_FILE_PROTOCOL;
  UINT64 Revision;
  EFI_STATUS (*Open)(Self* self, Self** file, const CHAR16* path, UINT64 mode, UINT64 attributes);
  EFI_STATUS (*Close)(Self* self);
  EFI_STATUS (*Delete)(Self* self);
  EFI_STATUS (*Read)(Self* self, UINTN* size, void* buffer);
  EFI_STATUS (*Write)(Self* self, UINTN* size, const void* buffer);
  EFI_STATUS (*GetPosition)(Self* self, UINT64* position);
  EFI_STATUS (*SetPosition)(Self* self, UINT64 position);
  EFI_STATUS (*GetInfo)(Self* self, const EFI_GUID* type, UINTN* size, void* buffer);
  EFI_STATUS (*SetInfo)(Self* self, const EFI_GUID* type, UINTN size, const void* buffer);
  EFI_STATUS (*Flush)(Self* self);
};

// The file's terminated name follows the record. Setting another name renames the file.
struct EFI_FILE_INFO {
  static constexpr EFI_GUID kGuid{
      0x09576E92, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
  UINT64 Size;
  UINT64 FileSize;
  UINT64 PhysicalSize;
  UINT8 Times[48];
  UINT64 Attribute;
};

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  static constexpr EFI_GUID kGuid{
      0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
  UINT64 Revision;
  EFI_STATUS (*OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root);
};

struct EFI_DEVICE_PATH_PROTOCOL {
  static constexpr EFI_GUID kGuid{
      0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];
};

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  static constexpr EFI_GUID kGuid{
      0x2F707EBB, 0x4A1A, 0x11D4, {0x9A, 0x38, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
  static constexpr UINT32 kWidth32 = 2;
  void* Unused[7];
  EFI_STATUS(*PciRead)
  (EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* self, UINT32 width, UINT64 address, UINTN count, void* data);
};

struct EFI_CPU_ARCH_PROTOCOL {
  static constexpr EFI_GUID kGuid{
      0x26BACCB1, 0x6F42, 0x11D4, {0xBC, 0xE7, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
  void* Unused[6];
  EFI_STATUS (*GetTimerValue)(EFI_CPU_ARCH_PROTOCOL* self, UINT32 timer, UINT64* value, UINT64* period);
};

// Images

enum EFI_MEMORY_TYPE : UINT32 {
  EfiBootServicesCode = 3,
  EfiBootServicesData = 4,
  EfiRuntimeServicesData = 6
};

struct EFI_LOADED_IMAGE_PROTOCOL {
  static constexpr EFI_GUID kGuid{
      0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  void* SystemTable;
  EFI_HANDLE DeviceHandle;
  void* FilePath;
  void* Reserved;
  UINT32 LoadOptionsSize;
  const CHAR16* LoadOptions;
  UINT8* ImageBase;
  UINT64 ImageSize;
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  EFI_STATUS (*Unload)(EFI_HANDLE image);
};

struct EFI_COMPONENT_NAME_PROTOCOL {
  using Self = EFI_COMPONENT_NAME_PROTOCOL;
  static constexpr EFI_GUID kGuid{
      0x107A772C, 0xD5E1, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
  EFI_STATUS (*GetDriverName)(const Self* self, const CHAR8* language, const CHAR16** name);
  EFI_STATUS (*GetControllerName)(const Self* self, EFI_HANDLE, EFI_HANDLE, const CHAR8*, const CHAR16**);
  const CHAR8* SupportedLanguages;
};

// Service tables

constexpr UINTN EFI_PAGE_SIZE = 4096;
constexpr UINT32 EFI_NATIVE_INTERFACE = 0;
enum EFI_ALLOCATE_TYPE : UINT32 { AllocateMaxAddress = 1, AllocateAddress = 2 };
enum EFI_LOCATE_SEARCH_TYPE : UINT32 { ByProtocol = 2 };

struct EFI_TABLE_HEADER {
  UINT64 Unused[3];
};

// clang-format off
struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  void* Unused0[2];
  EFI_STATUS (*AllocatePages)(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, UINTN pages, UINT64* address);
  EFI_STATUS (*FreePages)(UINT64 address, UINTN pages);
  void* Unused4;
  EFI_STATUS (*AllocatePool)(EFI_MEMORY_TYPE type, UINTN size, void** buffer);
  EFI_STATUS (*FreePool)(void* buffer);
  void* Unused7[6];
  EFI_STATUS (*InstallProtocolInterface)(EFI_HANDLE* handle, const EFI_GUID* guid, UINT32 type,
                                         const void* instance);
  void* Unused14;
  EFI_STATUS (*UninstallProtocolInterface)(EFI_HANDLE handle, const EFI_GUID* guid, const void* instance);
  EFI_STATUS (*HandleProtocol)(EFI_HANDLE handle, const EFI_GUID* guid, void** instance);
  void* Unused17[5];
  EFI_STATUS (*LoadImage)(BOOLEAN boot_policy, EFI_HANDLE parent, void* path, void* source, UINTN size,
                          EFI_HANDLE* image);
  EFI_STATUS (*StartImage)(EFI_HANDLE image, UINTN* exit_data_size, CHAR16** exit_data);
  void* Unused24;
  EFI_STATUS (*UnloadImage)(EFI_HANDLE image);
  void* Unused26[2];
  EFI_STATUS (*Stall)(UINTN microseconds);
  EFI_STATUS (*SetWatchdogTimer)(UINTN seconds, UINT64 code, UINTN data_size, const CHAR16* data);
  void* Unused30[6];
  EFI_STATUS (*LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE how, const EFI_GUID* guid, void* key, UINTN* count,
                                   EFI_HANDLE** handles);
  EFI_STATUS (*LocateProtocol)(const EFI_GUID* guid, void* registration, void** instance);
};

struct EFI_TIME {
  UINT8 Date[4];
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  UINT32 Unused[2];
};

struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_STATUS (*GetTime)(EFI_TIME* time, void* capabilities);
  void* Unused1[5];
  EFI_STATUS (*GetVariable)(const CHAR16* name, const EFI_GUID* vendor, UINT32* attributes, UINTN* size,
                            void* data);
  void* Unused7;
  EFI_STATUS (*SetVariable)(const CHAR16* name, const EFI_GUID* vendor, UINT32 attributes, UINTN size,
                            const void* data);
};
// clang-format on

struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  const void* VendorTable;
};

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  void* Firmware[2];
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
  void* StandardError[2];
  EFI_RUNTIME_SERVICES* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  UINTN NumberOfTableEntries;
  const EFI_CONFIGURATION_TABLE* ConfigurationTable;
};

static_assert(sizeof(bool) == 1 && sizeof(UINTN) == 8 && sizeof(EFI_GUID) == 16 && sizeof(EFI_TIME) == 16);
static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, EnableCursor) == 0x40);
static_assert(offsetof(EFI_FILE_PROTOCOL, Flush) == 0x50);
static_assert(sizeof(EFI_FILE_INFO) == 0x50);
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, PciRead) == 0x38);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 0x40);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, Unload) == 0x58);
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 0x98);
static_assert(offsetof(EFI_BOOT_SERVICES, LoadImage) == 0xC8);
static_assert(offsetof(EFI_BOOT_SERVICES, Stall) == 0xF8);
static_assert(offsetof(EFI_BOOT_SERVICES, SetWatchdogTimer) == 0x100);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140);
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 0x58);
static_assert(offsetof(EFI_SYSTEM_TABLE, BootServices) == 0x60 && sizeof(EFI_SYSTEM_TABLE) == 0x78);
