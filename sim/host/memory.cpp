#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

#include "sim/host/machine.h"

namespace sim {
namespace {

constexpr UINT64 kRedZone = 64;

struct Arena {
  UINT64 start;
  UINT64 end;
};

// At any address when `start` is 0.
Arena Map(UINT64 start, UINT64 size) {
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (start != 0 ? MAP_FIXED_NOREPLACE : 0);
  void* mapped = mmap(reinterpret_cast<void*>(start), size, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (mapped == MAP_FAILED) {
    std::perror("mapping the simulated memory");
    std::abort();
  }
  return {reinterpret_cast<UINT64>(mapped), reinterpret_cast<UINT64>(mapped) + size};
}

const Arena& ArenaBelow(UINT64 ceiling) {
  static const Arena arenas[] = {Map(0, 0x20000000), Map(0x10000000, 0x20000000), Map(0x100000, 0xF00000)};
  return *std::ranges::find_if(arenas, [ceiling](const Arena& arena) { return arena.end - 1 <= ceiling; });
}

EFI_STATUS AllocatePool(EFI_MEMORY_TYPE /*type*/, UINTN size, void** buffer) {
  Memory& memory = machine->memory;
  *buffer = memory.Allocate(size, false, memory.pool_is_high ? UINT64_MAX : UINT32_MAX);
  return *buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE /*type*/, UINTN pages, UINT64* address) {
  void* block = machine->memory.Allocate(pages * EFI_PAGE_SIZE, true,
                                         how == AllocateMaxAddress ? *address : UINT64_MAX);
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  *address = reinterpret_cast<UINT64>(block);
  return EFI_SUCCESS;
}

EFI_STATUS Release(UINT64 address, std::optional<UINTN> pages) {
  const auto block = machine->memory.blocks.find(address);
  if (block == machine->memory.blocks.end() || block->second.is_pages != pages.has_value() ||
      (pages && block->second.size != *pages * EFI_PAGE_SIZE)) {
    side::Complain("freed what was not allocated");
    return EFI_INVALID_PARAMETER;
  }
  machine->memory.Free(reinterpret_cast<void*>(address));
  return EFI_SUCCESS;
}

}  // namespace

void* Memory::Allocate(UINTN size, bool is_pages, UINT64 ceiling) {
  if (allocations.Fails() || (low_pages_gone && ceiling < 0x1000000)) return nullptr;
  const Arena& arena = ArenaBelow(ceiling);
  const UINT64 alignment = is_pages ? EFI_PAGE_SIZE : 16;
  const auto after = [alignment](UINT64 end) {
    return (end + kRedZone + alignment - 1) / alignment * alignment;
  };
  UINT64 at = after(arena.start);
  auto next = blocks.lower_bound(arena.start);
  for (; next != blocks.end() && next->first < at + size + kRedZone; ++next) {
    at = after(next->first + next->second.size);
  }
  if (at + kRedZone > arena.end || size > arena.end - at - kRedZone) return nullptr;

  blocks[at] = {size, is_pages};
  in_use += size;
  peak = std::max(peak, in_use);
  auto* block = reinterpret_cast<UINT8*>(at);
  ASAN_POISON_MEMORY_REGION(block - kRedZone, kRedZone);
  ASAN_POISON_MEMORY_REGION(block + size / 8 * 8, kRedZone);
  ASAN_UNPOISON_MEMORY_REGION(block, size);
  // Fresh memory is not zero.
  FillBytes(Clip(ByteSpan(block, size), 0, 1024), 0xAF);
  return block;
}

void Memory::Free(const void* block) {
  const auto node = blocks.extract(reinterpret_cast<UINT64>(block));
  in_use -= node.mapped().size;
  ASAN_POISON_MEMORY_REGION(block, node.mapped().size);
}

bool side::IsAllocated(UINT64 address, UINT64 size) {
  const auto& blocks = machine->memory.blocks;
  auto block = blocks.upper_bound(address);
  if (block == blocks.begin()) return false;
  --block;
  return address + size <= block->first + block->second.size;
}

ByteSpan FirmwarePage() {
  static const Arena page = Map(0x0F000000, EFI_PAGE_SIZE);
  return {reinterpret_cast<UINT8*>(page.start), EFI_PAGE_SIZE};
}

void ConnectMemory(EFI_BOOT_SERVICES& boot) {
  boot.AllocatePool = AllocatePool;
  boot.AllocatePages = AllocatePages;
  boot.FreePool = [](void* block) { return Release(reinterpret_cast<UINT64>(block), std::nullopt); };
  boot.FreePages = [](UINT64 address, UINTN pages) { return Release(address, pages); };
}

}  // namespace sim
