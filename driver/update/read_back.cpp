#include "driver/update/read_back.h"

#include "driver/core/files.h"
#include "driver/firmware/flash_part.h"
#include "driver/firmware/flash_transfer.h"
#include "driver/firmware/notify.h"
#include "platform/print.h"

namespace {

bool Fail(const CHAR8* reason) {
  Print(u"Error: command -g fail. (%a)\n", reason);
  return false;
}

bool ReadBlocks(ByteSpan image) {
  UINT64 done = 0;
  for (const ROM_TABLE_ENTRY& block : RomBlocks()) {
    const auto content = Ulvis_14h(block.Address, block.Size);
    if (!content) return false;
    CopyBytes(Clip(image, done), content->Bytes());
    done += block.Size;
    Print(u"\r                           Read Progress: %3d%% ", done * 100 / image.size());
  }
  return true;
}

}  // namespace

bool ReadCurrentRom(const CHAR16* file_name) {
  Print(u"                           Read current ROM start!\n\n\n");
  // A short table would leave the top of the file, where the reset vector lies, as zeros.
  if (RomBlocks().empty() || SumOfBlockSizes() != g_dwRomSize) {
    return Fail("Block table does not fit the flash");
  }
  FuncUlvis_1Fh(kBeforeRead);
  const PoolBuffer image(AllocateZeroPool(g_dwRomSize));
  if (!image) return Fail("Allocate memory failed");
  if (!ReadBlocks(image.Bytes())) return Fail("Ulvis fail");
  if (!ReplaceFile(file_name, image.Bytes())) {
    Print(u"Error: command -g fail.\nsave to file (%s) fail\n", file_name);
    return false;
  }
  Print(u"\n                           Read Progress: Completed\n\n\n\n\n");
  if (g_bMeLocked) Print(u"Warning! \nME is locked. The ME region of the saved file is invalid.\n");
  return true;
}
