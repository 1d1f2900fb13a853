#include "driver/name_table.h"

#include "driver/commands.h"
#include "driver/core/console.h"
#include "driver/core/files.h"
#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/core/volume.h"
#include "driver/firmware/notify.h"
#include "driver/package/identity.h"
#include "driver/package/records.h"
#include "driver/settings/command_line.h"
#include "driver/settings/options.h"
#include "driver/startup.h"
#include "driver/update/after_flash.h"
#include "driver/update/edt.h"

namespace {

// One word gives both halves of an entry, so a name cannot stand beside another's function.
#define ENTRY(function) \
  { u"" #function, reinterpret_cast<void*>(function) }

const FUNCTION_NAME_ENTRY DRIVER_NAME_TABLE[] = {
    ENTRY(DriverInit),
    ENTRY(SetShellCurDir),
    ENTRY(SetEnableDbgLog),
    ENTRY(LoadFileToBuffer),
    ENTRY(BufferToFile),
    ENTRY(SetApplicationName),
    ENTRY(SetPackageStatus),
    ENTRY(GetPackageStatus),
    ENTRY(SetForceit_Varn),
    ENTRY(SetForcetype_Varn),
    ENTRY(SetNopause_Varn),
    ENTRY(GetDispPlatformNew),
    ENTRY(GetDispVersionNew),
    ENTRY(SetKolvInfo_FD),
    ENTRY(GetKolvInfo_FD),
    ENTRY(SetCommand_Edt),
    ENTRY(GetEnableStatus_Edt),
    ENTRY(ProcUpdCommand_Edt),
    ENTRY(SetCmdLineArgument),
    ENTRY(GetArguFilterStatus_Pkg),
    ENTRY(SetCommand_AB),
    ENTRY(SetCommand_AC),
    ENTRY(SetCommand_ACB),
    ENTRY(PrintUtilityHdr_Launcher),
    ENTRY(PrintUtilityHdr_Efi),
    ENTRY(SetImageHandle_Launcher),
    ENTRY(ChkFilterTbl_Argv),
    ENTRY(DisplayUsage),
    ENTRY(SetCommand_mfg),
    ENTRY(FuncUlvis_19h),
    ENTRY(SetCommand_g),
    ENTRY(GetStatus_cmdg),
    ENTRY(SetCommand_r),
    ENTRY(SetCommand_s),
    ENTRY(SetCommand_n),
    ENTRY(SetCommand_c),
    ENTRY(FuncUlvis_1Fh),
    ENTRY(FuncUlvis_16h),
    ENTRY(SetStatus_16h),
    ENTRY(SetCommand_pq),
    ENTRY(SetCommand_pr),
    ENTRY(FuncCommand_query),
    // What a failed update calls for, which only the driver knows.
    ENTRY(ExplainFailedUpdate),
    {u"", nullptr},
};

#undef ENTRY

static_assert(std::size(DRIVER_NAME_TABLE) == 43 + 1);

void* Find(std::u16string_view request, bool (*matches)(std::u16string_view, std::u16string_view)) {
  const FUNCTION_NAME_ENTRY* entry = DRIVER_NAME_TABLE;
  while (entry->Function != nullptr && !matches(entry->Name, request)) ++entry;
  return entry->Function;
}

// A setter switches a check off or a mode on, so a request that merely starts with its name, such as
// SetCommand_ACDC, must not reach it.
bool IsPrefixOfOtherThanSetter(std::u16string_view name, std::u16string_view request) {
  return !StrPrefixCmpNoCase(u"SetCommand_", name) && StrPrefixCmpNoCase(name, request);
}

}  // namespace

void* GetFunctionByName(const CHAR16* name) {
  // Whole names first: SetCommand_AC, which switches a check off, is the start of SetCommand_ACB.
  void* function = Find(TextOf(name), StrEqualNoCase);
  if (function == nullptr) function = Find(TextOf(name), IsPrefixOfOtherThanSetter);
  if (function == nullptr) {
    Print(
        u"// \r\n// Engineering Warning\r\n// \r\n +---------+\r\n |not found| ptr (%s)\r\n +---------+\r\n\r\n",
        name);
  }
  return function;
}
