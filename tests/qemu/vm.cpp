#include "tests/qemu/vm.h"

#include <stdexcept>

#include "sim/smm/wire.h"

namespace {

// Blanks keep coming in on the serial port, which cuts the shell's countdown short.
constexpr const char* kQemu = "while printf ' ' 2>/dev/null; do sleep 0.2; done | "
                              "timeout --foreground 150 qemu-system-x86_64 -machine q35,smm=on -m 256 -nodefaults -display none"
                              " -drive if=pflash,format=raw,file=flash.fd"
                              " -drive if=none,id=disk,format=raw,file=disk.img -device ide-hd,drive=disk"
                              " -chardev stdio,id=console,logfile=console.txt -serial chardev:console"
                              " -debugcon file:calls.bin -device isa-debug-exit,iobase=0xf4 ";

std::string Quoted(const std::string& project_file) { return "'" + ProjectFile(project_file).string() + "'"; }

}  // namespace

sim::Config VmConfig() {
  sim::Config config;
  config.flash_size = kVmFlashSize;
  config.blocks = {{kBlock, kVmFlashSize / kBlock}};
  config.internal_map = {kVmNvStorage};
  config.protection_map = {kVmVariables};
  config.private_map = {kVmPrivate};
  config.regions = {{0, 0, kBlock}, {2, kBlock, 4 * kMiB - kBlock}, {1, 4 * kMiB, 4 * kMiB}};
  return config;
}

Bytes VmImage(UINT32 seed, std::string_view version, UINT32 noise_size) {
  const Bytes ovmf = LoadFile("/usr/share/OVMF/OVMF_VARS_4M.fd") + LoadFile("/usr/share/OVMF/OVMF_CODE_4M.fd");
  if (ovmf.size() != 4 * kMiB) throw std::runtime_error("the package ovmf is missing");
  return Patched(Bytes(4 * kMiB, 0xFF), 0, Image(noise_size, seed, version)) + ovmf;
}

Vm::Vm(const std::string& name, const Bytes& flash)
    : directory(FreshDirectory(name)), private_area_(Part(flash, kVmPrivate.offset, kVmPrivate.size)) {
  StoreFile(directory / "flash.fd", flash);
  MakeDisk("disk.img");
  AddFile("ulvis.efi", LoadFile(ProjectFile("build/efi/ulvis.efi")));
}

void Vm::Shell(const std::string& command) const {
  if (RunIn(directory, command) != 0) throw std::runtime_error("failed: " + command);
}

void Vm::MakeDisk(const std::string& name) const { Shell("mformat -C -i " + name + " -T 131072 -h 16 -s 32 ::"); }

UINT64 Vm::FreeBytes() const {
  Shell("mdir -i disk.img :: | grep 'bytes free' | tr -dc 0-9 > transfer");
  return std::stoull(ToText(LoadFile(directory / "transfer")));
}

void Vm::AddTool(const std::string& application, const sim::Payload& payload) {
  StoreFile(directory / "bios.fd", payload.bios);
  StoreFile(directory / "ec.bin", payload.ec);
  StoreFile(directory / "platform.ini", ToBytes(payload.ini));
  // As `make` packs it, with the certificate that it carries by default.
  Shell(Quoted("build/release/pack") + " " + Quoted(application) +
        " pemrox.efi BIOSIMG=bios.fd EC_IMG_=ec.bin INI_IMG=platform.ini BIOSCER=" + Quoted("payload/bioscer.bin") +
        " && mcopy -o -i disk.img pemrox.efi ::");
}

void Vm::AddFile(const std::string& name, const Bytes& content) {
  StoreFile(directory / "transfer", content);
  Shell("mcopy -o -i disk.img transfer ::" + name + " && rm transfer");
}

void Vm::AddConfig(const std::string& name, const sim::Config& config) { AddFile(name, ToBytes(ToText(BytesOf(config)))); }

Bytes Vm::DiskFile(const std::string& name, const std::string& disk) const {
  RunIn(directory, "rm -f transfer; mcopy -i " + disk + " ::" + name + " transfer 2>/dev/null");
  return LoadFile(directory / "transfer");
}

int Vm::Boot(const std::string& script, const std::string& options) {
  // The order of the volumes is the firmware's, so the script finds its own.
  AddFile("startup.nsh", ToBytes("@echo -off\nfs0:\nif not exist ulvis.efi then\nfs1:\nendif\n" + script + "\nreset -s\n"));
  const int exit_code = RunIn(directory, kQemu + options);
  console = ToText(LoadFile(directory / "console.txt"));
  ReadCallLog();
  return exit_code;
}

void Vm::ReadCallLog() {
  calls.clear();
  complaints.clear();
  const Bytes log = LoadFile(directory / "calls.bin");
  UINTN at = 0;
  while (const auto call = Read<sim::Call>(log, at)) {
    const Bytes request = Part(log, at + sizeof *call, call->request_size);
    at += sizeof *call + request.size();
    if (call->function == sim::kComplaint) {
      complaints.push_back(ToText(request));
    } else {
      calls.push_back({*call, request});
    }
  }
}

bool Vm::FlashHolds(const Bytes& image) const {
  const Bytes flash = Flash();
  const Bytes storage = Part(flash, kVmNvStorage.offset, kVmNvStorage.size);
  return flash == Patched(Patched(image, kVmPrivate.offset, private_area_), kVmNvStorage.offset, storage);
}
