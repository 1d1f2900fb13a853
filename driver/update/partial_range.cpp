#include "driver/update/partial_range.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/flash_part.h"
#include "driver/package/flash_plan.h"

namespace {

constexpr UINT32 kSectorSize = 0x1000;

FlashRange Target() { return {g_sFunctionalSwitch.UpdateAddress, g_sFunctionalSwitch.UpdateSize}; }

bool CheckTargetInFlash() {
  return WholeFlash().Holds(Target()) || Refuse(u"The update range is not inside the flash.");
}

bool CheckTargetOpen() {
  return !TouchesReservedBlock(Target()) || Refuse(u"The update range touches a protected block.");
}

// The shell road's request puts its line on the console alone, and the reason in the trace.
template <class... Args>
bool Reject(Trace& trace, const CHAR16* reason, Format line, Args... args) {
  Print(line, args...);
  return trace.Fail(reason);
}

// The range may lie in the image buffer itself.
void Place(ByteView range) {
  const ByteSpan target =
      Clip(m_pbyNewBiosImage, g_sFunctionalSwitch.UpdateAddress - g_dwRomBase, range.size());
  __builtin_memmove(target.data(), range.data(), target.size());
}

}  // namespace

bool CheckPartialRequest() {
  if (g_sFunctionalSwitch.UpdateSize == 0) return Refuse(u"The update range is empty.");
  return !IsEcUpdatedWithBios() || Refuse(u"A partial update cannot update the EC as well.");
}

bool CheckPartialRequestInFile(UINT32 file_size) {
  Trace trace(u"NewFSACheck");
  const FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  LogDetail(u" Offset = 0x%08x\n Size = 0x%08x\n Address = 0x%08x\n", s.UpdateOffset, s.UpdateSize,
            s.UpdateAddress);
  if (s.UpdateAddress == 0) {
    return Reject(trace, u"Address is 0", u"Error: Bad argument. Update Address is 0 \r\n");
  }
  if (s.UpdateAddress < g_dwRomBase) {
    return Reject(trace, u"Address not in ROM area",
                  u"Error: Bad argument. Update Address must higher than 0x%lX\r\n", g_dwRomBase);
  }
  if (s.UpdateOffset > file_size) {
    return Reject(trace, u"Offset is bigger then image size",
                  u"Error: File offest 0x%x is bigger than file size 0x%x\r\n", s.UpdateOffset, file_size);
  }
  TakeRestOfFileAsPartialSize(file_size);
  if (!CheckPartialRequest()) return trace.Fail(u"Nothing to write, or an EC update as well");
  if (const UINT64 end = UINT64{s.UpdateOffset} + s.UpdateSize; end > file_size) {
    return Reject(trace, u"The end of update block is bigger the image size",
                  u"Error: File offest + size 0x%x is bigger than file size 0x%x\r\n", end, file_size);
  }
  if (s.UpdateSize % kSectorSize != 0 || s.UpdateAddress % kSectorSize != 0) {
    return Reject(trace, u"Update size is not the multiple of 4KB",
                  u"Error: File size msut be sector size alignment.\r\n");
  }
  return true;
}

bool PlaceRangeOfFile(ByteView file) {
  if (!CheckTargetInFlash()) return false;
  // 1Bh hands over this range alone, and nothing of an earlier update.
  FillBytes(Clip(m_pbyNewBiosImage, 0, g_dwRomSize), 0);
  Place(file.subspan(g_sFunctionalSwitch.UpdateOffset, g_sFunctionalSwitch.UpdateSize));
  return true;
}

bool PlaceRangeOfImage() {
  const FUNCTIONAL_SWITCH& s = g_sFunctionalSwitch;
  if (!SuppliedRange().Holds({WholeFlash().Start + s.UpdateOffset, s.UpdateSize})) {
    return Refuse(u"The update range is not inside the image.");
  }
  if (!CheckTargetInFlash() || !CheckTargetOpen()) return false;
  Place(Clip(m_pbyNewBiosImage, s.UpdateOffset, s.UpdateSize));
  return true;
}

bool PlanOwnWrite() {
  SetReservedTbl_13h();
  return !IsPartialUpdate() || CheckTargetOpen();
}
