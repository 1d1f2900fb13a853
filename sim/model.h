// A simulated Ulvis firmware. The same model answers the host tests and, from SMM, real SMIs in QEMU.
//
// It has its own idea of every wire layout and includes nothing from driver/, so that one slip cannot hide
// on both sides. It is strict: whatever a real firmware might choke on is a complaint, which fails the test.
#pragma once

#include "platform/bytes.h"

namespace sim {

template <class T, UINTN N>
struct List {
  T items[N] = {};
  UINT32 count = 0;

  constexpr List() = default;
  List(std::initializer_list<T> list) : count(list.size()) { std::copy(list.begin(), list.end(), items); }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
};

// Offsets count from the flash's first byte.
struct Area {
  UINT8 type;
  UINT32 offset;
  UINT32 size;
  UINT8 access = 1;
  bool opened = false;  // In a map: the test's settings open it, so the tool may write there.
};

struct Blocks {
  UINT32 size;
  UINT16 count;
};

constexpr UINT8 kAnyFunction = 0;
constexpr UINT32 kAlways = ~UINT32{0};

// Strikes `times` calls of a function in a row, after `after` of them have gone well.
struct Fault {
  enum Effect : UINT8 {
    kRefuse,    // Does nothing and answers `status`. With a status of 0 that is a lie.
    kRelabel,   // Does the work, and answers `status`.
    kCutPower,  // The machine dies; a write dies with its whole erase block erased.
    kHalfDone,  // A write programs only the first half of its data, and answers `status`.
    // As kCutPower, once the first half of the write's data is programmed again.
    kCutPowerHalfDone,
  };

  UINT8 function;
  UINT8 status = 1;
  UINT32 times = kAlways;
  UINT32 after = 0;
  Effect effect = kRefuse;
};

// A plain record, so that the host can hand it to the SMM side as a file.
struct Config {
  UINT16 port = 0xB2;
  UINT8 command = 0xEF;
  UINT16 version = 0x1808;
  UINT8 permission = 1;
  UINT16 maker = 0x6A15;
  UINT8 adapter = 1;
  UINT8 charge = 80;
  UINT8 charge_bound = 25;
  bool has_filter = false;
  List<UINT8, 16> filter;

  UINT8 policy = 0x07;  // Check model and version, but allow the same version.
  UINT8 allow_alp = 0;
  UINT8 anti_theft = 0;

  UINT32 flash_size = 0;
  List<Blocks, 4> blocks;
  List<Area, 4> internal_map;
  List<Area, 4> private_map;
  List<Area, 4> protection_map;
  List<Area, 5> regions;
  List<Area, 5> image_regions;  // When empty, a new image has the flash's regions.
  UINT8 ec_size_index = 1;

  UINT16 common_flash_allowed = 1;
  UINT32 common_flash_answers = kAlways;  // With that word; the calls after them are refused.
  UINT16 common_flash_message = 0;
  UINT16 common_flash_action = 0;
  UINT8 version_verdict = 1;

  bool has_capsule = false;
  bool has_oem_secure = false;
  bool has_pfat = false;
  UINT8 oem_verdict = 0x01;  // Bit 0: the image is valid. Bit 1: if not, the tool may write it.
  UINT8 secure_action = 1;

  bool carries_out_action = true;
  List<Fault, 4> faults;
};

// The header chunk of a PFAT packet for this firmware. Its certificate chunk is the block's byte sum.
struct PfatHeader {
  UINT32 offset;
  UINT32 size;
};

struct Registers {
  UINT64 rax, rbx, rcx, rdx, rsi, rdi;
};

// A call as it came in.
struct Call {
  UINT32 function;
  UINT32 rcx, rsi, rdi;
  UINT32 request_size;  // Of the block or data that came with it.

  UINT8 Cl() const { return rcx & 0xFF; }
  UINT8 Ch() const { return rcx >> 8 & 0xFF; }
};

// A digest of each flash page that 1Bh was shown, so that 15h can tell whether it writes what was checked.
struct InspectedPages {
  static constexpr UINT32 kMost = 0x1000;  // 16 MiB of pages.
  UINT32 digest[kMost] = {};
  bool seen[kMost] = {};
  UINT32 next = 0;  // The offset that the next page of a hand-over must have.
};

struct Firmware {
  Config config;

  UINT32 fault_counts[4] = {};
  bool dead = false;
  UINT8 announced_type = 0;  // By 41h, for the 42h that follows.
  UINT32 announced_size = 0;
  UINT64 pfat_status = 0;
  InspectedPages inspected = {};
  UINT32 common_flash_calls = 0;
};

void Answer(Firmware& firmware, Registers& registers);

// What the model needs of the machine around it. The host side and the SMM side each define these.
namespace side {

ByteView Flash();
void Program(UINT32 offset, ByteView data);
bool IsAllocated(UINT64 address, UINT64 size);
void Record(const Call& call, ByteView request);
void Complain(std::string_view complaint);
void CarryOutAction(UINT8 action);
void CutPower();

}  // namespace side
}  // namespace sim
