// The launcher and the driver are shared libraries on the host, so that each has its own globals.
#pragma once

#include <vector>

#include "platform/bytes.h"

namespace sim {

class Module {
 public:
  // The two symbols are all that such a library exports.
  Module(const char* entry_symbol, const char* containers_symbol, UINTN containers_size);

  // Puts every global but the containers back as it was loaded, and calls the entry point.
  EFI_STATUS StartAfresh(EFI_HANDLE image, EFI_SYSTEM_TABLE* system) const;

  ByteSpan Containers() const { return containers_; }

 private:
  struct Snapshot {
    UINT8* address;
    std::vector<UINT8> content;
  };

  EFI_STATUS (*entry_)(EFI_HANDLE, EFI_SYSTEM_TABLE*);
  ByteSpan containers_;
  std::vector<Snapshot> snapshots_;
};

}  // namespace sim
