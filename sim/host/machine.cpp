#include "sim/host/machine.h"

#include "platform/hardware.h"

namespace sim {

Machine* machine;

Machine::Machine(const Config& config, Bytes flash_content)
    : firmware{config}, flash(std::move(flash_content)) {
  machine = this;
  system_.BootServices = &boot_;
  system_.RuntimeServices = &runtime_;
  ConnectMemory(boot_);
  ConnectConsole(system_);
  ConnectImages(system_);
  ConnectBoard(system_);
}

Machine::~Machine() {
  while (!memory.blocks.empty()) memory.Free(reinterpret_cast<void*>(memory.blocks.begin()->first));
  machine = nullptr;
}

// Publishes what a test may have changed since the machine was made.
void Machine::PowerOn() {
  system_.NumberOfTableEntries = board.tables.size();
  system_.ConfigurationTable = board.tables.data();
  ConnectDisks();
}

std::vector<std::string> Machine::Problems() const {
  std::vector<std::string> problems = complaints;
  for (const auto& [address, block] : memory.blocks) {
    problems.push_back("leaked " + std::to_string(block.size) + " bytes");
  }
  if (disks.open_files != 0) problems.emplace_back("a file is still open");
  if (images.driver != nullptr) problems.emplace_back("the driver is still loaded");
  return problems;
}

ByteView side::Flash() { return machine->flash; }

void side::Program(UINT32 offset, ByteView data) {
  CopyBytes(ByteSpan(machine->flash).subspan(offset), data);
}

void side::Record(const Call& call, ByteView request) {
  if (machine->keeps_calls) machine->calls.push_back({call, {request.begin(), request.end()}});
}

void side::Complain(std::string_view complaint) { machine->complaints.emplace_back(complaint); }

// The tool runs on, so that its result and its leaks can be seen; the call log tells what was asked for.
void side::CarryOutAction(UINT8 /*action*/) {}
void side::CutPower() {}

}  // namespace sim

void RaiseSmi(SMI_REGISTERS& registers) {
  auto r = std::bit_cast<sim::Registers>(registers);
  const UINT8 function = r.rax >> 8 & 0xFF;
  const auto start = std::chrono::steady_clock::now();
  sim::Answer(sim::machine->firmware, r);
  sim::machine->answering += std::chrono::steady_clock::now() - start;
  ++sim::machine->answers;
  if (sim::machine->after_answer) sim::machine->after_answer(function, r);
  registers = std::bit_cast<SMI_REGISTERS>(r);
}
