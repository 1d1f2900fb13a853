// The model's host side: a make-believe UEFI machine on which the shipped sources run as Linux code.
// One machine exists at a time; the UEFI tables find it through `sim::machine`.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "include/driver_protocol.h"
#include "sim/model.h"

namespace sim {

using Bytes = std::vector<UINT8>;

struct LoggedCall : Call {
  Bytes request;
};

inline std::vector<LoggedCall> CallsOf(const std::vector<LoggedCall>& calls, UINT8 function) {
  std::vector<LoggedCall> found;
  std::ranges::copy_if(calls, std::back_inserter(found),
                       [=](const Call& call) { return call.function == function; });
  return found;
}

// Counts events, and fails the one with the chosen number. The first has the number 0.
struct Countdown {
  UINT64 seen = 0;
  UINT64 failing = ~UINT64{0};

  bool Fails() { return seen++ == failing; }
};

// Pool and pages. Under ASan every block has a red zone around it, and freed ones are poisoned.
struct Memory {
  struct Block {
    UINTN size;
    bool is_pages;
  };

  bool pool_is_high = true;     // Above 4 GiB, like the stack.
  bool low_pages_gone = false;  // No page is left below 16 MiB.
  Countdown allocations;
  std::map<UINT64, Block> blocks;
  UINTN in_use = 0;
  UINTN peak = 0;

  void* Allocate(UINTN size, bool is_pages, UINT64 ceiling);
  void Free(const void* block);
};

struct Console {
  static constexpr UINTN kColumns = 80;
  static constexpr UINTN kRows = 25;

  std::string output;  // All that was ever printed.
  std::vector<std::string> rows{kRows, std::string(kColumns, ' ')};
  std::vector<std::string> colors{kRows, std::string(kColumns, 0x07)};
  UINTN column = 0;
  UINTN row = 0;
  char color = 0x07;
  std::deque<CHAR16> keys;     // Pressed while the tool waits: each comes only after some polling.
  std::deque<CHAR16> waiting;  // Typed ahead: each read takes the next one at once.
  UINTN repeats = 0;           // Copies of each pressed key that wait behind it, as when it is held down.
  UINTN polls = 0;
};

struct Volume {
  UINT8 bus = 0x12;                    // The device path's messaging sub-type: SATA.
  std::map<std::string, Bytes> files;  // By path in lower case, with its leading backslash.
  std::set<std::string> directories;
  std::set<std::string> undeletable;
  UINT64 capacity = ~UINT64{0};     // What all its files may hold together; a write beyond it fails.
  UINT64 good_writes = ~UINT64{0};  // After these, every write fails, as on a stick that was pulled out.
  UINTN failed_writes = 0;
  bool renames = true;
};

struct Disks {
  std::deque<Volume> volumes{1};
  Countdown operations;
  bool fails_by_halves = false;  // A failing read or write moves half the bytes and reports success.
  // The failing operation cuts the power: every later one fails too, and the firmware is dead. `at_cut` is
  // called as it strikes, before the operation's own half.
  bool cuts_power = false;
  bool powerless = false;
  std::function<void()> at_cut;
  int open_files = 0;
};

struct Handle {
  std::vector<std::pair<EFI_GUID, const void*>> protocols;
};

struct Images {
  std::list<Handle> handles;
  EFI_LOADED_IMAGE_PROTOCOL loaded_driver{};
  Handle* driver = nullptr;
  Countdown installs;
  EFI_STATUS load_status = EFI_SUCCESS;
  EFI_STATUS unload_status = EFI_SUCCESS;
  std::function<void(ByteSpan driver_file)> on_load;
  std::function<void()> after_start;
  // The launcher's, as the shell passes it: the line as typed, with its NUL. Empty: no load options, as
  // from a boot option.
  std::u16string command_line = u"pemrox.efi";
  EFI_LOADED_IMAGE_PROTOCOL loaded_launcher{};
};

// The hardware and firmware services that are not Ulvis.
struct Board {
  Bytes legacy_window = Bytes(0x2000);
  std::vector<EFI_CONFIGURATION_TABLE> tables;
  ByteSpan rsdp, rsdt, fadt;
  std::map<std::u16string, Bytes> variables{{u"SetupMode", {1}}};
  // Of a variable that is not listed: non-volatile and for boot time only, as the shell's setvar -nv -bs.
  std::map<std::u16string, UINT32> attributes;
  std::map<UINT64, UINT32> pci;
  std::map<UINT16, UINT32> ports;
  std::array<UINT8, 128> rtc{};
  std::optional<EFI_TIME> time = EFI_TIME{{}, 10, 15, 30, {}};
  UINT64 timer_period = 1'000'000;  // Femtoseconds: a 1 GHz counter, which gains 0.1 s at every reading.
  UINT64 ticks = 0;
  std::vector<UINTN> stalls;
  UINTN watchdog_seconds = 300;  // As a boot manager arms it before it starts a boot option; 0 is off.
};

// What the driver's containers carry.
struct Payload {
  Bytes bios;
  std::string ini;
  Bytes ec = {};
};

class Machine {
 public:
  Machine(const Config& config, Bytes flash_content);
  Machine(const Machine&) = delete;
  ~Machine();

  // Each starts from freshly loaded images. `tamper` may change the launcher's container first.
  EFI_STATUS RunLauncher(const Payload& payload, const std::function<void(ByteSpan)>& tamper = nullptr);
  const DRIVER_PROTOCOL& LoadDriver(const Payload& payload = {});
  void UnloadDriver();

  // The complaints, and whatever is still allocated, open or installed.
  std::vector<std::string> Problems() const;

  Handle& AddHandle(const EFI_GUID& guid, const void* protocol);
  EFI_HANDLE ImageOnVolume(UINTN index);

  Firmware firmware;
  Bytes flash;
  bool keeps_calls = true;
  std::vector<LoggedCall> calls;
  std::vector<std::string> complaints;
  std::function<void(UINT8 function, Registers&)> after_answer;
  // The time spent in the model's answers, which a benchmark of the tool leaves out, and their number: each
  // is timed by two clock readings, about one of which falls outside `answering`.
  std::chrono::steady_clock::duration answering{};
  UINT64 answers = 0;

  Memory memory;
  Console console;
  Disks disks;
  Images images;
  Board board;

 private:
  void PowerOn();

  EFI_SYSTEM_TABLE system_{};
  EFI_BOOT_SERVICES boot_{};
  EFI_RUNTIME_SERVICES runtime_{};
};

extern Machine* machine;

// Each file of the host side puts its own functions into the tables.
void ConnectMemory(EFI_BOOT_SERVICES& boot);
void ConnectConsole(EFI_SYSTEM_TABLE& system);
void ConnectDisks();
void ConnectImages(EFI_SYSTEM_TABLE& system);
void ConnectBoard(EFI_SYSTEM_TABLE& system);

// A page below 4 GiB that is not part of the counted memory.
ByteSpan FirmwarePage();

}  // namespace sim
