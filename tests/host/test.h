// What every host test includes.
#pragma once

#include <gmock/gmock.h>

#include "tests/support/rig.h"

using sim::Fault;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

using Arrange = std::function<void(Rig&)>;
using Change = std::function<void(FUNCTIONAL_SWITCH&)>;

// Where the small flash of 64 KiB begins.
constexpr UINT32 kBase = 0xFFFF0000;

inline std::string Blanks(UINTN count) { return std::string(count, ' '); }

inline std::string Repeat(const std::string& text, UINTN times) {
  std::string repeated;
  while (times-- > 0) repeated += text;
  return repeated;
}

inline void SetFilter(Rig& rig, std::initializer_list<UINT8> bytes) {
  rig.config.has_filter = true;
  rig.config.filter = bytes;
}

// The firmware takes writes into its ranges of these types, as a case's settings open them.
inline Arrange Opening(std::vector<UINT8> types, const Arrange& then = {}) {
  return [=](Rig& rig) {
    for (sim::List<sim::Area, 4>* map : {&rig.config.protection_map, &rig.config.internal_map, &rig.config.private_map}) {
      for (UINT32 i = 0; i < map->count; ++i) map->items[i].opened = std::ranges::count(types, map->items[i].type) != 0;
    }
    if (then) then(rig);
  };
}

inline Change Partial(UINT32 offset, UINT32 size, UINT32 address) {
  return [=](FUNCTIONAL_SWITCH& s) {
    s.UpdateFSA = 1;
    s.UpdateOffset = offset;
    s.UpdateSize = size;
    s.UpdateAddress = address;
  };
}

// The 20h calls as "index:KiB", the last one of a transfer with a '!'.
inline std::string EcPieces(const Rig& rig) {
  std::string pieces;
  for (const sim::Call& call : rig.CallsOf(0x20)) {
    pieces += std::to_string(call.Ch()) + ":" + std::to_string(call.rdi / kKiB) + (call.Cl() == 0 ? "! " : " ");
  }
  return pieces;
}

inline Bytes EcReceived(const Rig& rig) {
  Bytes received;
  for (const sim::LoggedCall& call : rig.CallsOf(0x20)) received = received + call.request;
  return received;
}
