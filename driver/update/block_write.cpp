#include "driver/update/block_write.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/flash_transfer.h"
#include "driver/firmware/notify.h"
#include "driver/package/flash_plan.h"
#include "driver/update/block_log.h"
#include "driver/update/progress.h"

namespace {

PROGRESS_CALLBACK g_ProgressCallback;

void ReportProgress(UINT8 percent) {
  if (g_ProgressCallback != nullptr) g_ProgressCallback(percent);
}

bool CompareCurrentFD(UINT32 address, ByteView data) {
  const auto current = Ulvis_14h(address, data.size());
  if (!current) LogDetail(u"CompareCurrentFD() |fail|\r\n");
  return current && SameBytes(current->Bytes(), data);
}

// A block that does not read back is never written again: the update stops instead.
bool Verify(UINT32 address, ByteView data) {
  // The count is signed. Whatever it is, the block is read once.
  const INT32 reads = std::max(static_cast<INT32>(g_sFunctionalSwitch.VerifyErrorRetryCount + 1), 1);
  for (INT32 read = 0; read < reads; ++read) {
    if (CompareCurrentFD(address, data)) return true;
  }
  LogDetail(u"FuncUlvis_15h() Verify |fail| (%d)\r\n", reads);
  return false;
}

std::optional<BlockResult> FuncUlvis_15h(UINT32 address, ByteView data) {
  const FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  if (s.CompareBeforeWrite == 1 && CompareCurrentFD(address, data)) return BlockResult::kSkipped;
  const WriteResult result = Ulvis_15h(data, address);
  if (result != WriteResult::kFailed) {
    if (s.VerifyAfterWrite != 1 || result == WriteResult::kWrittenNoVerify) return BlockResult::kWritten;
    if (Verify(address, data)) return BlockResult::kVerified;
  }
  NoteWriteFailed();
  return std::nullopt;
}

bool WriteRange() {
  const FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  const ByteView data = Clip(m_pbyNewBiosImage, s.UpdateAddress - g_dwRomBase, s.UpdateSize);
  const FlashRange target{s.UpdateAddress, data.size()};
  FuncUlvis_1Fh(kBeforeWrite);
  UINT64 done = 0;
  for (const ROM_TABLE_ENTRY& block : BlocksTouchedBy(target)) {
    const UINT64 address = target.Start + done;
    const ByteView chunk = Clip(data, done, block.Range().End() - address);
    if (!FuncUlvis_15h(address, chunk)) return false;
    done += chunk.size();
    ReportProgress(done * 100 / data.size());
  }
  return true;
}

}  // namespace

void SetProgressCallback(PROGRESS_CALLBACK callback) { g_ProgressCallback = callback; }

bool UpdateProcRomTbl() {
  const auto blocks = RomBlocks();
  PrintRomTable(u"Rom", blocks);
  StartProgressTimer();
  FuncUlvis_1Fh(kBeforeWrite);
  BlockLog log;
  for (UINTN i = 0; i < blocks.size(); ++i) {
    const ROM_TABLE_ENTRY& block = blocks[i];
    ShowFlashProgress(i * 100 / std::max<UINTN>(blocks.size() - 1, 1));
    const ByteView data = Clip(m_pbyNewBiosImage, block.Address - g_dwRomBase, block.Size);
    const auto result = block.Reserved ? BlockResult::kReserved : FuncUlvis_15h(block.Address, data);
    if (!result) return false;
    log.LogBlockResult(block.Address, *result);
  }
  ShowFlashProgress(100);
  log.LogBlockResult(blocks.empty() ? 0 : blocks.back().Address, BlockResult::kReserved);
  return true;
}

bool UpdateProcFsa() {
  const Trace trace(u"UpdateProcFsa");
  return WriteRange();
}

bool RunNormalFlash() {
  const Trace trace(u"RunNormalFlash");
  ReportProgress(0);
  const bool written = IsPartialUpdate() ? UpdateProcFsa() : UpdateProcRomTbl();
  if (written) ReportProgress(100);
  return written;
}
