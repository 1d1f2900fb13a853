#include "driver/settings/sources.h"

#include "driver/core/log.h"
#include "driver/settings/filter.h"
#include "driver/settings/merge.h"
#include "include/settings_text.h"
#include "platform/pool.h"
#include "platform/services.h"

namespace {

constexpr const CHAR16* kVariableName = u"FlashINISettings";
constexpr EFI_GUID gFlashIniSettingsVariableGuid{
    0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};
constexpr UINTN kFirstVariableSize = 4096;

bool mSettingsLost;

void StartDebugLog() {
  SetDebugLogFileName(g_sFunctionalSwitch.LogFileName.Get().View());
  SetEnableDbgLogForStart(g_sFunctionalSwitch.LogLevel);
  DebugLogPrint(kLogAlways, u"DbgLog |level| (%d)\r\n", g_sFunctionalSwitch.LogLevel);
}

// Returns the text's new length.
UINTN LoadOption(std::span<CHAR8> text) {
  Trace trace(u"LoadOption");
  if (const auto fault = FindSettingsTextFault({text.data(), text.size()}); fault.found != nullptr) {
    mSettingsLost = true;
    LogDetail(u"The settings text holds %a at offset %d, and cannot be read.\n", fault.found, fault.offset);
    return trace.Leave(u"Text not readable", text.size());
  }
  text = NormaliseIniText(text);
  if (!StoreIniText({text.data(), text.size()})) {
    mSettingsLost = true;
    LogDetail(u"<=== LoadOption (AllocatePool g_pbyIniBuffer fail)\n");
    return trace.Mute(text.size());
  }
  LoadIniSettings();
  ChkFilterTblIni();
  ApplyIniToFunctionalSwitch(g_sFunctionalSwitch, g_sFirmwareSwitchDefaults, g_sIniSetting);
  ChkFilterTblSwitches();
  if (g_sIniSetting.dwLogFlag == 1) StartDebugLog();
  LogDetail(u"          Platform.ini Settings Start (raw)\r\n"
            u"------------------------------------------------------------------\r\n%a\r\n"
            u"------------------------------------------------------------------\r\n"
            u"          Platform.ini Settings\r\n\r\n\r\n",
            GetIniText());
  return text.size();
}

struct Variable {
  PoolBuffer data;
  UINTN size = 0;
  UINT32 attributes = 0;
};

EFI_STATUS ReadVariable(Variable& variable, UINTN room) {
  variable.data = PoolBuffer(AllocateZeroPool(room));
  if (!variable.data) {
    mSettingsLost = true;
    return EFI_OUT_OF_RESOURCES;
  }
  variable.size = room;
  return gRT->GetVariable(kVariableName, &gFlashIniSettingsVariableGuid, &variable.attributes, &variable.size,
                          variable.data.Bytes().data());
}

bool LoadOptionFromVariable() {
  Trace trace(u"LoadOptionFromVariable");
  Variable variable;
  EFI_STATUS status = ReadVariable(variable, kFirstVariableSize);
  if (!variable.data) {
    LogDetail(u"Allocate variable data memory failed!\n");
    return trace.Fail(u"Allocate memory failed");
  }
  if (status == EFI_BUFFER_TOO_SMALL && variable.size > kFirstVariableSize) {
    status = ReadVariable(variable, variable.size);
  }
  if (status == EFI_BUFFER_TOO_SMALL || !variable.data) {
    LogDetail(u"Enlarge variable data buffer failed! %r\n", status);
    return trace.Fail(u"Enlarge memory failed");
  }
  if (IsError(status)) {
    LogDetail(u"Error: %r\n", status);
    return trace.Fail(u"Error occur");
  }
  const ByteSpan text = Clip(variable.data.Bytes(), 0, variable.size);
  if (text.empty()) return trace.Mute(false);

  LoadOption({reinterpret_cast<CHAR8*>(text.data()), text.size()});
  // The text is not used, so the variable stays for another look.
  if (mSettingsLost) return trace.Leave(u"Settings not loaded", true);
  if (IsError(gRT->SetVariable(kVariableName, &gFlashIniSettingsVariableGuid, variable.attributes, 0,
                               text.data()))) {
    DebugLogPrint(kLogTraces, u"<=== LoadOptionFromVariable (Clear variable failed)\n");
  }
  return true;
}

}  // namespace

void LoadSettingsText(CHAR8* text, UINT32* size) {
  mSettingsLost = false;
  if (!LoadOptionFromVariable() && text != nullptr && size != nullptr) *size = LoadOption({text, *size});
}

bool AreSettingsLost() { return mSettingsLost; }
