#include "driver/settings/sources.h"

#include "driver/core/console.h"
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
// EFI_VARIABLE_RUNTIME_ACCESS. Only boot-time code can write a variable without it; one with it may come
// from the running operating system, which must not direct an update.
constexpr UINT32 kRuntimeAccess = 0x4;

// What this start did with the settings variable. It directs one start at most: a second text in that start
// comes from the caller.
enum class VariableUse : UINT8 {
  kNone,
  // Its text directs this start. It stays until a road ends well: a road that was refused, failed or cut
  // short leaves it for the next run, which then repeats the same request.
  kTaken,
  kDeletedAfterGoodRoad,
  // The running operating system could have set it: it is deleted unused, and this start updates nothing.
  kRefused,
};

bool mSettingsLost;
// The lost settings were the variable's unreadable text, which stays, and refuses every run until deleted.
bool mVariableUnreadable;
VariableUse mVariableUse;
UINT32 mVariableAttributes;  // As it was read; they delete it.
bool mVariableExplained;     // Once in a start is enough.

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

void DeleteVariable(UINT32 attributes) {
  if (IsError(gRT->SetVariable(kVariableName, &gFlashIniSettingsVariableGuid, attributes, 0, nullptr))) {
    DebugLogPrint(kLogTraces, u"<=== LoadOptionFromVariable (Clear variable failed)\n");
  }
}

// Reads the whole variable, in a second try when it is larger than the first room.
bool ReadWholeVariable(Variable& variable, Trace& trace) {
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
  return true;
}

bool LoadOptionFromVariable() {
  Trace trace(u"LoadOptionFromVariable");
  if (mVariableUse != VariableUse::kNone) return trace.Fail(u"Used in this start");
  Variable variable;
  if (!ReadWholeVariable(variable, trace)) return false;
  // Before its text is read, so that a planted variable, readable or not, blocks no later update.
  if ((variable.attributes & kRuntimeAccess) != 0) {
    mVariableUse = VariableUse::kRefused;
    DeleteVariable(variable.attributes);
    return trace.Fail(u"Runtime access");
  }
  const ByteSpan text = Clip(variable.data.Bytes(), 0, variable.size);
  if (text.empty()) return trace.Mute(false);

  const std::span<CHAR8> chars{reinterpret_cast<CHAR8*>(text.data()), text.size()};
  LoadOption(chars);
  // The text is not used, so the variable stays for another look. Unless memory ran short, that look finds
  // the same fault.
  if (mSettingsLost) {
    mVariableUnreadable = FindSettingsTextFault({chars.data(), chars.size()}).found != nullptr;
    return trace.Leave(u"Settings not loaded", true);
  }
  mVariableUse = VariableUse::kTaken;
  mVariableAttributes = variable.attributes;
  return true;
}

}  // namespace

void LoadSettingsText(CHAR8* text, UINT32* size) {
  mSettingsLost = mVariableUnreadable = false;
  if (!LoadOptionFromVariable() && text != nullptr && size != nullptr) *size = LoadOption({text, *size});
}

bool AreSettingsLost() { return mSettingsLost || mVariableUse == VariableUse::kRefused; }

void ForgetSettingsSources() {
  mSettingsLost = mVariableUnreadable = mVariableExplained = false;
  mVariableUse = VariableUse::kNone;
}

void DeleteUsedSettingsVariable() {
  if (mVariableUse != VariableUse::kTaken) return;
  DeleteVariable(mVariableAttributes);
  mVariableUse = VariableUse::kDeletedAfterGoodRoad;
}

void ExplainSettingsVariable() {
  if (mVariableExplained) return;
  if (mVariableUse == VariableUse::kTaken || mVariableUnreadable) {
    // A text that makes every run refuse would otherwise keep the user from any update.
    Print(u"The settings came from FlashINISettings, which stays for the next run.\n"
          u"To delete it, type in the shell:\n"
          u"  dmpstore -d FlashINISettings -guid 382AF2BB-FFFF-ABCD-AAEE-CCE099338877\n");
  } else if (mVariableUse == VariableUse::kRefused) {
    Print(u"FlashINISettings can be set by the running OS, so it was deleted unused.\n"
          u"Set it again in the shell without -rt, or run again for the carried settings.\n");
  } else {
    return;
  }
  mVariableExplained = true;
}
