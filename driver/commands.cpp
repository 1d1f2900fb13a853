#include "driver/commands.h"

#include "driver/core/console.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/firmware/notify.h"
#include "driver/package/region_plan.h"
#include "driver/settings/command_line.h"
#include "driver/settings/options.h"
#include "driver/update/edt.h"
#include "driver/update/read_back.h"
#include "driver/update/readiness.h"

namespace {

constexpr UINT32 kHeaderLines = 4;
constexpr UINT32 kPageLines = 24;

void ShowProtectionMap() {
  Print(u"        ROM MAP Protection\r\n        TYPE:     DESP:                Addrss         Size\r\n");
  for (const PROTECTION_MAP_ENTRY& e : g_pbyProtectionMap) {
    Print(u"         %2d       %13s      %x      %8x\r\n", e.Type, FlashAreaTypeName(e.Type), e.Address,
          e.Size);
  }
}

void ShowRegionMap() {
  // When this fails, the map of the last call that succeeded is shown.
  FuncUlvis_17h();
  Print(u"        Region map\r\n        TYPE  DESP                Offset        Size  Access\r\n");
  for (const REGION_MAP_ENTRY& e : g_pbyCurRegionMap) {
    Print(u"         %2d   %13s     %8x    %8x       %d\r\n", e.Type, SpiRegionName(e.Type), e.Offset, e.Size,
          e.Access);
  }
}

}  // namespace

void DisplayUsage() {
  const auto table = GetFilterTable();
  if (table) LogBox(u"filter() |enable|");
  const bool filtered = table && !table->empty();
  UINT32 lines = kHeaderLines;
  for (const USAGE_ENTRY& entry : GetUsageTable()) {
    if (filtered && !(entry.feature && IsFeatureAllowed(*entry.feature))) continue;
    lines += entry.Lines;
    if (lines >= kPageLines) {
      Print(u"\r\n Press a key to continue");
      WaitAnyKey();
      lines = entry.Lines;
    }
    Print(u"\r\n        %a", entry.Text);
  }
  Print(u"\r\n");
}

bool FuncCommand_query(const CHAR16* file_name) {
  if (RefuseDuringRoad(u"FuncCommand_query")) return false;
  const bool has_edt = GetEnableStatus_Edt();
  PrintUtilityHdr_Launcher(false);
  if (CmdPQ) {
    ShowProtectionMap();
  } else if (CmdPR) {
    if (CheckDriverIsStarted()) ShowRegionMap();
  } else if (CmdG) {
    if (CheckDriverIsStarted()) ReadCurrentRom(file_name);
  } else {
    return has_edt && ProcUpdCommand_Edt();
  }
  return true;
}
