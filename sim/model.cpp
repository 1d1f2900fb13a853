#include "sim/model.h"

namespace sim {
namespace {

constexpr UINT8 kDone = 0x00;
constexpr UINT8 kRefused = 0x01;
constexpr UINT8 kNotSupported = 0xEF;
constexpr UINT32 kPage = 0x1000;
constexpr UINT64 k16MiB = 0x1000000;
constexpr UINT64 k4GiB = 0x100000000;

bool Require(bool condition, std::string_view complaint) {
  if (!condition) side::Complain(complaint);
  return condition;
}

// Empty, with a complaint, unless the tool owns that memory and it lies low enough.
ByteSpan Memory(UINT64 address, UINT64 size, UINT64 ceiling = k4GiB) {
  const bool usable =
      address != 0 && address < ceiling && size <= ceiling - address && side::IsAllocated(address, size);
  return Require(usable, "a buffer is out of reach") ? ByteSpan(reinterpret_cast<UINT8*>(address), size)
                                                     : ByteSpan();
}

// Writes little-endian fields one after the other.
class Out {
 public:
  explicit Out(ByteSpan to) : to_(to) {}

  Out& Bytes(ByteView bytes) {
    CopyBytes(to_, bytes);
    return Skip(bytes.size());
  }
  Out& Skip(UINTN size) {
    to_ = Clip(to_, size);
    return *this;
  }
  Out& U8(UINT8 value) { return Bytes(BytesOf(value)); }
  Out& U16(UINT16 value) { return Bytes(BytesOf(value)); }
  Out& U32(UINT32 value) { return Bytes(BytesOf(value)); }
  Out& Text(std::string_view text) { return Bytes(ViewOf(text)); }
  Out& Wide(std::string_view text) {
    for (const UINT8 c : text) U16(c);
    return U16(0);
  }

 private:
  ByteSpan to_;
};

// One call on its way through the firmware.
struct Exchange {
  Firmware& firmware;
  const Config& config;
  Registers& r;
  ByteSpan request;  // The block or data that the call brings.

  UINT32 Base() const { return 0 - config.flash_size; }
  UINT8 Cl() const { return r.rcx & 0xFF; }
  UINT8 Ch() const { return r.rcx >> 8 & 0xFF; }
  void SetAh(UINT8 value) const { r.rax = (r.rax & ~UINT64{0xFF00}) | value << 8; }
  bool Has(std::string_view bytes) const {
    return Require(HoldsAt(request, 0, ViewOf(bytes)), "a block is malformed");
  }
};

ByteSpan RequestOf(UINT8 function, const Registers& r) {
  switch (function) {
    case 0x10: return Memory(r.rdi, 124);
    case 0x15:
    case 0x17:
    case 0x1B: return Memory(r.rsi, r.rcx);
    case 0x16: return Memory(r.rsi, 13);
    case 0x19: return Memory(r.rdi, 100);
    case 0x20:
    case 0x42: return Memory(r.rsi, r.rdi);
    case 0x41: return Memory(r.rcx, 52);
    case 0x45: return Memory(r.rcx, 128);
    case 0x49: return Memory(r.rcx, 16);
    case 0x44:
    case 0x48:
    case 0x4C: return Memory(r.rsi, kPage, k16MiB);
    default: return {};
  }
}

using namespace std::string_view_literals;

// Identity and layout

UINT8 PlatformStatus(const Exchange& x) {
  if (!x.Has("$VER\x04\x00"
             "12y$ULVIS203\xFF"sv)) {
    return kRefused;
  }
  const Config& c = x.config;
  FillBytes(x.request, 0);
  Out(x.request).U8(c.adapter).U8(c.charge).U8(c.charge_bound).Skip(8).U16(c.maker).Skip(16).U32(38);
  if (c.has_filter) {
    Out(x.request).Skip(48).Text("$CMDFILT").U32(12 + c.filter.count).Bytes({c.filter.items, c.filter.count});
  }
  x.r.rcx = c.version;
  x.SetAh(c.permission);
  return kDone;
}

UINT8 PlatformInfo(const Exchange& x) {
  const ByteSpan reply = Memory(x.r.rdi, 319);
  const auto at = FindSignature(side::Flash(), ViewOf("$KOLV"));
  Out(reply).Wide(at ? ReadText(side::Flash(), *at + 0x27, 25) : "N/A");
  Out(reply).Skip(64).Wide(at ? ReadText(side::Flash(), *at + 0x0E, 24) : "N/A");
  x.SetAh(x.config.policy);
  x.r.rcx = x.config.allow_alp;
  return kDone;
}

UINT8 ProtectionMaps(const Exchange& x) {
  Out protection(Memory(x.r.rdi, 1024));
  for (const Area& area : x.config.protection_map) {
    protection.U8(area.type).U32(x.Base() + area.offset).U32(area.size);
  }
  protection.U8(0xFF);
  Out private_map(Memory(x.r.rsi, 1024));
  for (const Area& area : x.config.private_map) private_map.U32(x.Base() + area.offset).U32(area.size);
  private_map.U32(0xFF);
  return kDone;
}

UINT8 InternalMap(const Exchange& x) {
  Out out(Memory(x.r.rdi, kPage));
  for (const Area& area : x.config.internal_map) {
    out.U8(area.type).U32(x.Base() + area.offset).U32(area.size).U32(0);
  }
  out.U8(0xFF);
  return kDone;
}

UINT8 FlashPart(const Exchange& x) {
  const UINT32 size = x.config.flash_size;
  const bool has_index = size == std::bit_floor(size) && size >= 0x10000 && size <= k16MiB;
  Out(Memory(x.r.rdi, 72))
      .U8(has_index ? std::countr_zero(size) - 16 : 0xFF)
      .Skip(67)
      .U32(has_index ? 0 : size);
  Out map(Memory(x.r.rsi, 512));
  for (const Blocks& blocks : x.config.blocks) map.U16(blocks.size / 256).U16(blocks.count);
  map.U16(0xFFFF);
  return kDone;
}

UINT8 RegionMaps(const Exchange& x) {
  Require(x.request.size() == kPage, "17h wants the image's first page");
  const ByteSpan reply = Memory(x.r.rdi, kPage);
  const auto write = [](Out out, const List<Area, 5>& regions) {
    for (const Area& region : regions) {
      out.U8(region.type).U32(region.offset).U32(region.size).U8(region.access);
    }
    out.U8(0xFF);
  };
  write(Out(reply), x.config.regions);
  write(Out(reply).Skip(0x100),
        x.config.image_regions.count != 0 ? x.config.image_regions : x.config.regions);
  return kDone;
}

// The flash

std::optional<UINT32> FlashOffset(const Exchange& x, UINT64 address, UINT64 size) {
  const bool inside = address >= x.Base() && Slice(side::Flash(), address - x.Base(), size);
  return Require(inside, "an access leaves the flash") ? std::optional<UINT32>(address - x.Base())
                                                       : std::nullopt;
}

bool StaysInOneBlock(const Config& config, UINT64 offset, UINT64 size) {
  for (const Blocks& blocks : config.blocks) {
    if (offset < UINT64{blocks.size} * blocks.count) return offset % blocks.size + size <= blocks.size;
    offset -= UINT64{blocks.size} * blocks.count;
  }
  return false;
}

UINT8 ReadFlash(const Exchange& x) {
  const auto offset = FlashOffset(x, x.r.rdi, x.r.rcx);
  if (!offset) return kRefused;
  CopyBytes(Memory(x.r.rsi, x.r.rcx), side::Flash().subspan(*offset));
  return kDone;
}

UINT32 Digest(ByteView page) {
  UINT32 digest = 0x811C9DC5;
  for (const UINT8 byte : page) digest = (digest ^ byte) * 0x01000193;
  return digest;
}

// Where the opened area that holds the offset ends; the offset itself when none holds it.
UINT64 EndOfOpenedArea(const Config& config, UINT64 offset) {
  for (const List<Area, 4>* map : {&config.protection_map, &config.private_map, &config.internal_map}) {
    for (const Area& area : *map) {
      if (area.opened && offset - area.offset < area.size) return UINT64{area.offset} + area.size;
    }
  }
  return offset;
}

// Whether any byte of the write lies in a reserved range and in no opened one.
bool ReachesReservedRange(const Config& config, UINT32 offset, UINT32 size) {
  for (const List<Area, 4>* map : {&config.protection_map, &config.private_map}) {
    for (const Area& area : *map) {
      if (area.opened) continue;
      const UINT64 end = std::min(UINT64{offset} + size, UINT64{area.offset} + area.size);
      for (UINT64 at = std::max(offset, area.offset); at < end;) {
        const UINT64 next = EndOfOpenedArea(config, at);
        if (next == at) return true;
        at = next;
      }
    }
  }
  return false;
}

// Each whole page of the data must be what 1Bh was shown at that address, when it was shown one.
bool IsWhatWasInspected(const InspectedPages& inspected, UINT32 offset, ByteView data) {
  for (UINT32 at = (kPage - offset % kPage) % kPage; data.size() - at >= kPage && at < data.size();
       at += kPage) {
    const UINT32 page = (offset + at) / kPage;
    if (page < InspectedPages::kMost && inspected.seen[page] &&
        inspected.digest[page] != Digest(data.subspan(at, kPage))) {
      return false;
    }
  }
  return true;
}

bool IsLawfulWrite(const Exchange& x, UINT32 offset) {
  return Require(StaysInOneBlock(x.config, offset, x.r.rcx), "a write crosses a block bound") &&
         Require(!ReachesReservedRange(x.config, offset, x.r.rcx),
                 "a write reaches a reserved range that nothing opened") &&
         Require(IsWhatWasInspected(x.firmware.inspected, offset, x.request),
                 "a write differs from what 1Bh saw");
}

UINT8 WriteFlash(const Exchange& x, bool half = false) {
  const auto offset = FlashOffset(x, x.r.rdi, x.r.rcx);
  if (!offset || !IsLawfulWrite(x, *offset)) return kRefused;
  side::Program(*offset, half ? x.request.first(x.request.size() / 2) : x.request);
  return kDone;
}

// The erase block that holds the offset, from its first byte; none outside the blocks.
std::optional<Area> EraseBlockOf(const Config& config, UINT32 offset) {
  UINT64 start = 0;
  for (const Blocks& blocks : config.blocks) {
    const UINT64 end = start + UINT64{blocks.size} * blocks.count;
    if (offset < end) {
      return Area{0, static_cast<UINT32>(offset - (offset - start) % blocks.size), blocks.size};
    }
    start = end;
  }
  return std::nullopt;
}

// The firmware had erased the whole block of the write, and may have begun to program it.
void DieInWrite(const Exchange& x, bool half_done) {
  const auto offset = FlashOffset(x, x.r.rdi, x.r.rcx);
  const auto block = offset ? EraseBlockOf(x.config, *offset) : std::nullopt;
  if (!block) return;
  std::array<UINT8, kPage> erased;
  FillBytes(erased, 0xFF);
  for (UINT32 at = 0; at < block->size; at += kPage) {
    side::Program(block->offset + at, Clip(ByteView(erased), 0, block->size - at));
  }
  if (half_done) side::Program(*offset, x.request.first(x.request.size() / 2));
}

// A hand-over of the image starts at the flash's first page, forgets the one before, and goes on page by
// page, each to the address where it belongs.
bool Remember(InspectedPages& inspected, UINT32 offset, ByteView page) {
  if (offset == 0) std::ranges::fill(inspected.seen, false);
  const bool in_order = offset == 0 || offset == inspected.next;
  if (!Require(in_order, "1Bh sends a page to another page's address")) return false;
  inspected.next = offset + kPage;
  if (offset / kPage < InspectedPages::kMost) {
    inspected.seen[offset / kPage] = true;
    inspected.digest[offset / kPage] = Digest(page);
  }
  return true;
}

UINT8 InspectPage(const Exchange& x) {
  if (!Require(x.r.rcx == kPage, "1Bh wants whole pages")) return kRefused;
  if (x.r.rdi < 0x200000) return kDone;  // An EC page.
  const auto offset = FlashOffset(x, x.r.rdi, kPage);
  return offset && Remember(x.firmware.inspected, *offset, x.request) ? kDone : kRefused;
}

// Extra data and PFAT

UINT8 QueryExtraData(const Exchange& x) {
  if (!x.Has("$EDI\x0E\x00\x00\x00"sv) || !Require(x.request[9] == 0xFF, "41h wants a size in bytes")) {
    return kRefused;
  }
  const UINT8 type = x.request[8];
  if ((type == 0x58 || type == 0x5A) && !x.config.has_pfat) return kNotSupported;
  x.firmware.announced_type = type;
  x.firmware.announced_size = *Read<UINT32>(x.request, 10);
  Out reply(x.request);
  reply.Text("$EDO").U32(0x18).U8(0xFF).U8(0xFF).U32(0x100000).U16(type == 0x5A ? 0x2000 : 0);
  if (type == 0x5A) reply.Bytes(BytesOf(x.firmware.pfat_status));
  return kDone;
}

bool WritePfatPacket(ByteView packet) {
  const auto header = Read<PfatHeader>(packet);
  if (!header || packet.size() != sizeof *header + header->size + sizeof(UINT32)) return false;
  const ByteView block = packet.subspan(sizeof *header, header->size);
  if (Read<UINT32>(packet.last(4)) != SumOfBytes(block) ||
      !Slice(side::Flash(), header->offset, header->size)) {
    return false;
  }
  side::Program(header->offset, block);
  return true;
}

UINT8 TakeExtraData(const Exchange& x) {
  if (!Require(x.r.rdi == x.firmware.announced_size, "42h differs from the size that 41h announced")) {
    return kRefused;
  }
  if (x.firmware.announced_type == 0x58) x.firmware.pfat_status = WritePfatPacket(x.request) ? 0 : 0xBAD;
  return kDone;
}

// Secure updates

// The slices of an image that is not a probe.
ByteView GatherSlices(const Exchange& x) {
  const UINT64 start = Read<UINT64>(x.request, 16).value_or(0);
  UINT64 size = 0;
  for (UINT32 i = 0; i < std::min(Read<UINT32>(x.request).value_or(0), 255U); ++i) {
    const UINT64 length = *Read<UINT64>(x.request, 8 + 16 * i);
    const bool follows = Read<UINT64>(x.request, 16 + 16 * i) == start + size && size % 0x80000 == 0;
    Require(follows && length <= 0x80000, "the slices are malformed");
    size += length;
  }
  Require(size == x.r.rcx, "the slices do not add up");
  return size != 0 ? Memory(start, size) : ByteView();
}

bool IsProtected(const Config& config, UINT32 offset) {
  const auto holds = [offset](const Area& area) { return offset - area.offset < area.size; };
  return std::ranges::any_of(config.private_map, holds) ||
         std::ranges::any_of(config.protection_map, holds) || std::ranges::any_of(config.internal_map, holds);
}

bool Install(const Config& config, ByteView file) {
  const auto container = FindSignature(file, ViewOf("$_VELPAK_BIOSIMG"));
  const auto image = Slice(file, container ? *container + 0x18 : 0, config.flash_size);
  if (!image) return false;
  for (UINT32 offset = 0; offset < config.flash_size; offset += kPage) {
    const ByteView page = Clip(*image, offset, kPage);
    if (!IsProtected(config, offset) && !HoldsAt(side::Flash(), offset, page)) side::Program(offset, page);
  }
  return true;
}

UINT8 SecureCapsule(const Exchange& x) {
  if (!x.config.has_capsule) return kNotSupported;
  if (!Install(x.config, GatherSlices(x))) return kRefused;
  x.r.rcx = x.config.secure_action;
  return kDone;
}

UINT8 OemSecureFlash(const Exchange& x) {
  if (!x.config.has_oem_secure) return kNotSupported;
  const ByteView file = GatherSlices(x);
  const bool installs = x.r.rdi == 0 && Require((x.config.oem_verdict & 1) != 0, "4Ch with an invalid image");
  x.SetAh(x.config.oem_verdict | (installs && Install(x.config, file) ? 4 : 0));
  x.r.rcx = x.config.secure_action;
  return kDone;
}

// Verdicts and notices

UINT8 CommonFlash(const Exchange& x) {
  if (!x.Has("\x01") || !Require(x.r.rdi == x.r.rsi + 0x400, "44h wants its tokens at 0x400")) {
    return kRefused;
  }
  const Config& c = x.config;
  const bool answered = x.firmware.common_flash_calls++ < c.common_flash_answers;
  Out(x.request)
      .Skip(0x400)
      .U16(answered ? c.common_flash_allowed : 0)
      .U16(c.common_flash_message)
      .U16(c.common_flash_action);
  return kDone;
}

UINT8 JudgeVersion(const Exchange& x) {
  if (!x.Has("$CHKCNDI")) return kRefused;
  Out(x.request).Text("$CHKCNDO").U32(13).U8(x.config.version_verdict);
  return kDone;
}

UINT8 Finish(const Exchange& x) {
  if (!x.Has("$FINISHI\x0D\x00\x00\x00"sv)) return kRefused;
  if (x.config.carries_out_action && x.Cl() != 0) side::CarryOutAction(x.Cl());
  return kDone;
}

UINT8 Dispatch(UINT8 function, const Exchange& x) {
  switch (function) {
    case 0x10: std::ranges::fill(x.firmware.inspected.seen, false); return PlatformStatus(x);
    case 0x11: return PlatformInfo(x);
    case 0x12: return ProtectionMaps(x);
    case 0x13: return FlashPart(x);
    case 0x14: return ReadFlash(x);
    case 0x15: return WriteFlash(x);
    case 0x16: return Finish(x);
    case 0x17: return RegionMaps(x);
    case 0x19: return Require(x.Cl() == 1, "19h wants CL = 1") ? kDone : kRefused;
    case 0x1A:
    case 0x1F: return kDone;
    case 0x1B: return InspectPage(x);
    case 0x1C: x.r.rcx = x.config.anti_theft; return kDone;
    case 0x1E: return InternalMap(x);
    case 0x20: return Require(x.Cl() == 0x00 || x.Cl() == 0xEF, "20h has a bad flag") ? kDone : kRefused;
    case 0x21: x.r.rcx = x.config.ec_size_index; return kDone;
    case 0x41: return QueryExtraData(x);
    case 0x42: return TakeExtraData(x);
    case 0x44: return CommonFlash(x);
    case 0x45: return JudgeVersion(x);
    case 0x48: return SecureCapsule(x);
    case 0x49: return x.Has("$RDI\x10\x00\x00\x00\x04\xFE\x00\x00\x00\x00\x00\x00"sv) ? kDone : kRefused;
    case 0x4C: return OemSecureFlash(x);
    default: side::Complain("an unknown function"); return kNotSupported;
  }
}

const Fault* NextFault(Firmware& firmware, UINT8 function) {
  const Fault* striking = nullptr;
  UINT32* count = firmware.fault_counts;
  for (const Fault& fault : firmware.config.faults) {
    if (fault.function == function || fault.function == kAnyFunction) {
      if (*count >= fault.after && *count - fault.after < fault.times) striking = &fault;
      ++*count;
    }
    ++count;
  }
  return striking;
}

UINT8 Serve(UINT8 function, const Exchange& x) {
  const Fault* fault = NextFault(x.firmware, function);
  if (fault == nullptr) return Dispatch(function, x);
  if (fault->effect == Fault::kRelabel) Dispatch(function, x);
  if (fault->effect == Fault::kHalfDone && function == 0x15) WriteFlash(x, true);
  if (fault->effect == Fault::kCutPower || fault->effect == Fault::kCutPowerHalfDone) {
    if (function == 0x15) DieInWrite(x, fault->effect == Fault::kCutPowerHalfDone);
    x.firmware.dead = true;
    side::CutPower();
  }
  return fault->status;
}

}  // namespace

void Answer(Firmware& firmware, Registers& r) {
  const Config& config = firmware.config;
  const UINT8 function = r.rax >> 8 & 0xFF;
  const bool addressed =
      (r.rax & 0xFF) == config.command && (r.rdx & 0xFFFF) == config.port && r.rbx == 0x2458394A;
  if (!Require(addressed, "an SMI without the Ulvis signature")) return;
  UINT8 status = kRefused;
  if (!firmware.dead) {
    const ByteSpan request = RequestOf(function, r);
    const auto low = [](UINT64 value) { return static_cast<UINT32>(value); };
    side::Record({function, low(r.rcx), low(r.rsi), low(r.rdi), low(request.size())}, request);
    status = Serve(function, {firmware, config, r, request});
  }
  r.rax = (r.rax & ~UINT64{0xFF}) | status;
}

}  // namespace sim
