#include "driver/startup.h"

#include "driver/core/console.h"
#include "driver/core/image_buffers.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/core/volume.h"
#include "driver/firmware/finish.h"
#include "driver/firmware/flash_maps.h"
#include "driver/firmware/notify.h"
#include "driver/firmware/platform_info.h"
#include "driver/firmware/platform_status.h"
#include "driver/firmware/secure_flash.h"
#include "driver/firmware/smi.h"
#include "driver/package/carried.h"
#include "driver/package/identity.h"
#include "driver/package/kvb.h"
#include "driver/package/markers.h"
#include "driver/package/records.h"
#include "driver/package/secure_image.h"
#include "driver/protocol.h"
#include "driver/settings/command_line.h"
#include "driver/settings/merge.h"
#include "driver/settings/options.h"
#include "driver/settings/sources.h"
#include "driver/update/block_write.h"
#include "driver/update/edt.h"
#include "driver/update/me_update.h"
#include "driver/update/readiness.h"
#include "platform/pool.h"

namespace {

bool Abandon(Trace& trace, const CHAR16* reason) {
  FreeResource();
  return trace.Fail(reason);
}

bool HasNvStorageArea() {
  return std::ranges::any_of(GetInternalBiosMap(),
                             [](const BIOS_MAP_ENTRY& area) { return area.Type == kAreaNvStorage; });
}

// Without the NV storage in the internal map the update could not spare the Secure Boot keys. The settings
// have just been reset when this runs, so neither remedy that the text names has any effect.
bool CheckSecureBootStorage() {
  if (!IsSecureBootSupported() || HasNvStorageArea() || g_sIniSetting.bSkipSecureBootProtectionCheck) {
    return true;
  }
  PrintLongText(u"Flash process will be terminated!\r\n\r\n"
                u"Current platform supports secure boot feature,\r\n"
                u"it must provide NV storage location by ULVIS interface.\r\n"
                u"Please contact OEM BIOS engineer to add the feature.\r\n\r\n"
                u"Without this ULVIS interface,\r\n"
                u"the authenticate variables will be modified or cleared by flash process.\r\n\r\n"
                u"If you understand the risk and still want to flash.\r\n"
                u"You can use following command or platform.ini settings to ignore this error.\r\n"
                u"Command:\r\n"
                u"        -skipsbp\r\n"
                u"platform.ini:\r\n"
                u"        [EngineeringErrorDisable]\r\n"
                u"        SkipSecureBootProtectionCheck=1\r\n\r\n");
  return false;
}

bool CheckUpdatePermission() {
  const EFI_STATUS status = FuncUlvis_1Ch();
  if (status == kStolenMode) Print(u"The system is in stolen mode. BIOS update is aborted!\r\n");
  if (status == kTooLittleTime) {
    Print(
        u"The timer is not enough to program image!\nClient must rendezvous server then update image later.\r\n");
  }
  if (status == kAntiTheftActive) {
    Print(u"The system is currently under Intel Anti-Theft Technology 4.0 protection.\r\n"
          u"Please un-enroll the client (Intel AT Service, Computrace LoJack, or PC Theft \n"
          u"Defense Service) before perform BIOS update.\r\n");
  }
  return status == EFI_SUCCESS;
}

bool MeetFirmware(Trace& trace) {
  if (!FindSMICommadPort()) return Abandon(trace, u"FindSMICommadPort fail");
  if (!FuncUlvis_10h()) return Abandon(trace, u"FuncUlvis_10h fail");
  FuncUlvis_1Fh(kApLaunch);
  if (!FuncUlvis_11h()) return Abandon(trace, u"FuncUlvis_11h fail");
  FuncUlvis_1Eh();
  if (!CheckSecureBootStorage()) return trace.Fail(u"1Eh not implement");
  if (!FuncUlvis_12h()) return Abandon(trace, u"FuncUlvis_12h fail");
  if (!FuncUlvis_13h()) return trace.LeaveAs(u"InitialSmi (FuncUlvis_13h fail)", false);
  return CheckUpdatePermission() || Abandon(trace, u"FuncUlvis_1Ch fail");
}

void AdoptRunningFirmware(const CURRENT_BIOS_INFO& info) {
  g_wszCurrentModelName = info.ModelName;
  g_wszCurrentBiosVersion = info.ModelVersion;
  g_sFirmwareSwitchDefaults = {.Revision = kFirmwareDefaultsRevision,
                               .CheckModelName = info.Flag[kModelNameCheck],
                               .CheckVersion = info.Flag[kModelVersionCheck],
                               .ShowModelName = info.Flag[kDisableDisplayName] == 0,
                               .ShowVersion = info.Flag[kDisableDisplayVersion] == 0,
                               .AllowSameVersionUpdate = info.Flag[kAllowSameVersion],
                               .CompareBeforeWrite = info.Flag[kDisableComparison] == 0,
                               .VerifyChecksum = info.Flag[kVerifyFileChecksum],
                               .AllowAlp = info.AllowAlp};
}

// What an earlier update or command left.
void ForgetEarlierUpdate() {
  ForgetReadiness();
  ForgetImageIdentity();
  ForgetSecureImage();
  ForgetKvbImage();
  ForgetFinishParameters();
  ClearCommandOptions();
  SetCmdLineArgument(0, nullptr);
  ClearCommands_Edt();
  ForgetSettingsSources();
}

// A front end registers these after the start.
void ForgetEarlierFrontEnd() {
  SetProgressCallback(nullptr);
  SetShellExecuteCallback(nullptr);
  ForgetPackageRecords();
  ForgetErrorCode();
}

bool Initialize() {
  Trace trace(u"Initialize");
  ForgetEarlierUpdate();
  ForgetEarlierFrontEnd();
  if (!AllocateBiosBuffer()) return trace.Fail(u"AllocatePool m_pbyNewBiosImage fail");
  if (!AllocateEcBuffer()) return Abandon(trace, u"AllocatePool m_pbyEcImage fail");
  RestartFunctionalSwitch();
  InitialIniSettings();
  if (!MeetFirmware(trace)) return false;
  AdoptRunningFirmware(g_sCurrentBiosInfo);
  RestoreImageSignatures();
  ApplyIniToFunctionalSwitch(g_sFunctionalSwitch, g_sFirmwareSwitchDefaults, g_sIniSetting);
  return true;
}

}  // namespace

EFI_STATUS DriverInit() {
  if (RefuseDuringRoad(u"DriverInit")) return EFI_UNSUPPORTED;
  ForgetLife();
  // Before the first line of this start, which belongs in no earlier front end's log or directory.
  ForgetStartLog();
  ForgetWorkingVolume();
  if (!Initialize()) return EFI_UNSUPPORTED;
  NoteDriverStarted();
  return EFI_SUCCESS;
}

void ReleaseDriverMemory() {
  FreeResource();
  FreePoolAndNull(g_SecureImageBuffer);
  FreePackageRecords();
  FreeIniText();
  ReportIncompleteLog();
  // Last, because a line in the log would open it again.
  CloseRootDirectory();
}
