#include "sim/host/module.h"

#include <dlfcn.h>
#include <link.h>

namespace sim {
namespace {

// The libraries are linked without RELRO, so all that is writable is in one segment.
ByteSpan SegmentAround(UINT8* inside) {
  ByteSpan segment(inside, 1);
  const auto visit = [](dl_phdr_info* library, std::size_t /*size*/, void* context) {
    ByteSpan& found = *static_cast<ByteSpan*>(context);
    for (const auto& header : std::span(library->dlpi_phdr, library->dlpi_phnum)) {
      auto* start = reinterpret_cast<UINT8*>(library->dlpi_addr + header.p_vaddr);
      if (header.p_type != PT_LOAD || found.data() < start || found.data() >= start + header.p_memsz) {
        continue;
      }
      found = {start, header.p_memsz};
      return 1;
    }
    return 0;
  };
  dl_iterate_phdr(visit, &segment);
  return segment;
}

}  // namespace

// CopyMem is not watched by ASan, which would object to copying the red zones between the globals.
Module::Module(const char* entry_symbol, const char* containers_symbol, UINTN containers_size)
    : entry_(reinterpret_cast<decltype(entry_)>(dlsym(RTLD_DEFAULT, entry_symbol))),
      containers_(static_cast<UINT8*>(dlsym(RTLD_DEFAULT, containers_symbol)), containers_size) {
  const ByteSpan segment = SegmentAround(containers_.data());
  const UINTN before = containers_.data() - segment.data();
  for (const ByteSpan globals : {segment.first(before), segment.subspan(before + containers_size)}) {
    snapshots_.push_back({globals.data(), std::vector<UINT8>(globals.size())});
    CopyMem(snapshots_.back().content.data(), globals.data(), globals.size());
  }
}

EFI_STATUS Module::StartAfresh(EFI_HANDLE image, EFI_SYSTEM_TABLE* system) const {
  for (const Snapshot& snapshot : snapshots_) {
    CopyMem(snapshot.address, snapshot.content.data(), snapshot.content.size());
  }
  return entry_(image, system);
}

}  // namespace sim
