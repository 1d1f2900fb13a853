// A QEMU machine that boots OVMF from a writable 8 MiB flash into the UEFI shell, with the simulated
// firmware on its disk. Both the tests and the demo use it.
#pragma once

#include "tests/support/files.h"

constexpr UINT32 kVmFlashSize = 8 * kMiB;

// OVMF rewrites its NV storage at every boot: the variable store, which is also protected, and behind it the
// spare blocks. The private area stands for a board's serial number.
constexpr sim::Area kVmNvStorage{6, 4 * kMiB, 0x84000};
constexpr sim::Area kVmVariables{2, 4 * kMiB, 0x40000};
constexpr sim::Area kVmPrivate{0, 0x10000, 0x2000};

sim::Config VmConfig();

// OVMF in the upper half. The lower half is erased but for `noise_size` bytes, which hold the version table.
Bytes VmImage(UINT32 seed, std::string_view version, UINT32 noise_size = 256 * kKiB);

class Vm {
 public:
  // All its files lie in a fresh directory of this name under build/.
  Vm(const std::string& name, const Bytes& flash);

  // Packs `application` with a payload, and puts it on the disk as pemrox.efi.
  void AddTool(const std::string& application, const sim::Payload& payload);
  void AddFile(const std::string& name, const Bytes& content);
  void AddConfig(const std::string& name, const sim::Config& config);

  // Boots, and has the shell run the script on the disk. Returns QEMU's exit code when the machine is off.
  // The console goes to standard output; `options` end the command line.
  int Boot(const std::string& script, const std::string& options);

  // Whether the flash holds the image, apart from the private area, which must be as it was at first.
  bool FlashHolds(const Bytes& image) const;

  Bytes Flash() const { return LoadFile(directory / "flash.fd"); }
  Bytes DiskFile(const std::string& name, const std::string& disk = "disk.img") const;
  void MakeDisk(const std::string& name) const;
  UINT64 FreeBytes() const;

  const std::filesystem::path directory;

  // Of the last boot.
  std::string console;
  std::vector<sim::LoggedCall> calls;
  std::vector<std::string> complaints;

 private:
  void Shell(const std::string& command) const;
  void ReadCallLog();

  const Bytes private_area_;
};
