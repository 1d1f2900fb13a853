// A map, in the debug log, of what a write did with each block, and of the area and region it lies in.
#pragma once

#include "platform/uefi.h"

enum class BlockResult : CHAR8 { kReserved = '.', kSkipped = 'S', kWritten = 'W', kVerified = 'V' };

// Logs the records in groups as they come, and the remainder at the end of its scope.
class BlockLog {
 public:
  BlockLog() = default;
  BlockLog(const BlockLog&) = delete;
  ~BlockLog();

  void LogBlockResult(UINT32 address, BlockResult result);

  struct Record {
    UINT32 address;
    BlockResult result;
  };

 private:
  std::array<Record, 128> group_;
  UINTN count_ = 0;
};
