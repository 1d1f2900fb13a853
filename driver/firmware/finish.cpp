#include "driver/firmware/finish.h"

#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/firmware/low_memory.h"
#include "driver/firmware/smi.h"
#include "driver/settings/ini_settings.h"

namespace {

FinishParameters mFinish;

constexpr const CHAR16* mAfterFlashActionName[] = {u"D.Nothing", u"shutdown", u"reboot", u"Undefined"};
constexpr const CHAR16* mFlashCompleteName[] = {u"AP.halted", u"flash entire", u"flash partial",
                                                u"Undefined"};

#pragma pack(push, 1)
struct FINISH_BLOCK {
  std::array<UINT8, 8> Tag = Signature("#FINISHI");
  UINT32 StructureSize = sizeof(FINISH_BLOCK);
  UINT8 Complete;
};
#pragma pack(pop)

static_assert(sizeof(FINISH_BLOCK) == 13);

// Nothing may reboot into a half-written flash, nor tell the firmware that it is whole.
bool HasWriteFailed() { return DriverLife() == Life::kRoadFailed; }

UINT8 ActionToSend() {
  if (HasWriteFailed()) return kActionNothing;
  if (!g_sIniSetting.bFlashSecureBiosOverride || DriverLife() != Life::kRoadEndedWell) {
    return mFinish.AfterFlashAction;
  }
  LogBox(u"[FlashSecureBIOSOverride] |enable| (%d)", static_cast<INT32>(g_sIniSetting.dwOverrideAction));
  return ActionFromSecureCode(g_sIniSetting.dwOverrideAction, mFinish.AfterFlashAction);
}

}  // namespace

void ForgetFinishParameters() { mFinish = {}; }

FinishParameters FinishParametersSet() { return mFinish; }

void SetFinishParameters(const FinishParameters& parameters) { mFinish = parameters; }

bool Ulvis_16h() {
  const UINT8 action = ActionToSend();
  const UINT8 complete = HasWriteFailed() ? kFlashHalted : mFinish.FlashCompleteState;
  LogFinishParameters(u"Ulvis_16h", mFinish.ClearCmos, action, complete);
  const LowBuffer block = CopyBelow4G(BytesOf(FINISH_BLOCK{.Complete = complete}));
  if (!block) return false;
  const UlvisReply reply =
      CallUlvis({.function = 0x16, .rcx = ClCh(action, mFinish.ClearCmos), .rsi = block.Address()});
  if (!reply.Ok()) LogRefusal(0x16, reply.status);
  return reply.OkOrNotSupported();
}

bool FuncUlvis_16h() { return !RefuseDuringRoad(u"FuncUlvis_16h") && Ulvis_16h(); }

const CHAR16* AfterFlashActionName(UINT8 action) { return mAfterFlashActionName[std::min<UINT8>(action, 3)]; }

void LogFinishParameters(const CHAR16* heading, UINT8 clear_cmos, UINT8 action, UINT8 complete) {
  LogDetail(u" %s \r\n----+-----------------\r\n %2x  Clear CMOS\r\n %2x  %s\r\n %2x  %s\r\n\r\n", heading,
            clear_cmos, action, AfterFlashActionName(action), complete,
            mFlashCompleteName[std::min<UINT8>(complete, 3)]);
}
