#include "driver/update/shell_road.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/core/switches.h"
#include "driver/firmware/finish.h"
#include "driver/firmware/secure_flash.h"
#include "driver/package/flash_plan.h"
#include "driver/package/kvb.h"
#include "driver/package/markers.h"
#include "driver/package/shell_image.h"
#include "driver/settings/sources.h"
#include "driver/update/after_flash.h"
#include "driver/update/dispatch.h"
#include "driver/update/ec_update.h"
#include "driver/update/me_update.h"
#include "driver/update/partial_range.h"
#include "driver/update/preparation.h"
#include "driver/update/readiness.h"
#include "driver/update/road_end.h"

namespace {

bool UpdateFSAMain(ByteView file) {
  Trace trace(u"UpdateFSAMain");
  ResetFlashPlan();
  if (!CheckFlashGeometry() || !CheckPartialRequestInFile(file.size()) || !PlaceRangeOfFile(file)) {
    return trace.Fail(u"NewFSACheck fail");
  }
  if (!FlashROM(file)) return trace.Fail(u"Flash ROM fail");
  SetStatus_16h(kKeep, kActionNothing, kFlashPartial);
  return true;
}

// A probe that could not be made would let the tool write an image that only the firmware may install.
bool ProbeSecurity(ByteView file) {
  if (!IsSecurePlatformCheck()) {
    return Refuse(u"No memory below 16 MiB to ask for the secure capsule update.");
  }
  IsSecureImageCheck(file.data(), file.size());
  if (g_SecurePlatform && g_IsSecureBios && !g_NewSigningVersion) {
    Print(u"The secure BIOS is signed by older version of security flash.\r\n");
    return false;
  }
  return IsOemSecurePlatformCheck() || Refuse(u"No memory below 16 MiB to ask for the OEM secure flash.");
}

// The refusals that every exit of the road shares, in order.
bool CheckShellRequest(Trace& trace, ByteView file) {
  if (!VerifyKvbImage(file)) return trace.Fail(u"KVB image check fail");
  // An EC-only road never runs the ME utility; every other one does, once the firmware heard of a flash.
  if (!IsEcOnlyUpdate() && !CheckMeRequest()) return trace.Fail(u"ME update request");
  if (!ProbeSecurity(file)) return trace.Mute(false);
  return CheckEcOnlyUpdate() || trace.Fail(u"EC-only update of a secure image");
}

bool RunShellUpdate(ByteView file) {
  Trace trace(u"RunShellUpdate");
  if (file.data() == nullptr) return trace.Fail(u"Input buffer is NULL");
  ForgetEcImageOfFile();
  if (!CheckShellRequest(trace, file)) return false;

  if (g_sFunctionalSwitch.UpdateEcWithPercentage == 1) {
    return trace.Leave(u"EcForceFlashWithPercentage", EcForceFlashWithPercentage(file));
  }
  if (g_sFunctionalSwitch.UpdateEc == 1) return trace.Leave(u"EcForceFlash", EcForceFlash(file));
  if (IsPartialUpdate()) return trace.Leave(u"Update FSA", UpdateFSAMain(file));

  if (!LoadFileEx(file)) return trace.Fail(u"Load file fail");
  if (!PreparedImageHasVersionTable()) return trace.Fail(u"Get new image info fail");
  if (!FlashROM(file)) return trace.Fail(u"Update BIOS Fail!");
  return FinishAfterWrite(trace, FunctionsAfterFlash, u"FunctionsAfterFlash Fail!");
}

// A secure image on a secure platform keeps the state that the capsule way set.
void SetCompletionState() {
  if (IsEcOnlyUpdate()) return;
  if (IsPartialUpdate()) {
    SetStatus_16h(kKeep, kKeep, kFlashPartial);
  } else if (!g_IsSecureBios || !g_SecurePlatform) {
    SetStatus_16h(kKeep, kKeep, kFlashEntire);
  }
}

}  // namespace

EFI_STATUS ProtoRunShellUpdate(const UINT8* image, UINT32 size) {
  if (RefuseDuringRoad(u"ProtoRunShellUpdate")) return EFI_UNSUPPORTED;
  if (!CheckDriverIsReady()) {
    ExplainSettingsVariable();
    return EFI_UNSUPPORTED;
  }
  NoteRoadRunning();
  InitialFunctionalSwitch(false);
  const bool updated = RunShellUpdate(ViewOf(image, size));
  // The buffers go with the start that the road took; the next start allocates them again.
  FreeResource();
  if (!EndRoad(updated)) return EFI_UNSUPPORTED;
  PauseAfterFlash();
  SetCompletionState();
  return EFI_SUCCESS;
}
