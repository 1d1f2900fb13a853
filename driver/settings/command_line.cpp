#include "driver/settings/command_line.h"

#include "driver/core/console.h"
#include "driver/core/log.h"
#include "driver/core/strings.h"

namespace {

constexpr UINTN kLongestCommandLine = 511;

UINTN g_uArgc;
const CHAR16* const* g_ppwszArgv;

struct ARGV_FILTER_ENTRY {
  std::u16string_view Option;
  Feature feature;
};

// clang-format off
constexpr ARGV_FILTER_ENTRY kOptions[] = {
    {u"-all", {0, 0}},  {u"-b", {0, 1}},   {u"-fm", {0, 2}},   {u"-fv", {0, 3}},   {u"-fd", {0, 4}},
    {u"-fe", {0, 5}},   {u"-fl", {0, 6}},  {u"-fp", {0, 7}},
    {u"-fn", {1, 0}},   {u"-ft:", {1, 1}}, {u"-pbi:", {1, 2}}, {u"-e:", {1, 3}},   {u"-unvs", {1, 5}},
    {u"-ufc", {1, 6}},  {u"-alp", {1, 7}},
    {u"-bios", {2, 0}}, {u"-gbe", {2, 1}}, {u"-me", {2, 2}},   {u"-desc", {2, 3}}, {u"-pdr", {2, 4}},
    {u"-ec", {3, 1}},   {u"-ecp", {3, 2}}, {u"-ecb", {3, 3}},  {u"-ecbp", {3, 4}},
    {u"-ab", {4, 0}},   {u"-ac", {4, 1}},  {u"-acb", {4, 2}},  {u"-mc", {4, 3}},   {u"-mfg", {4, 6}},
    {u"-skipsbp", {4, 7}},
    {u"-h", {6, 0}},    {u"-?", {6, 0}},   {u"-g", {6, 2}},    {u"-u", {6, 3}},    {u"-pq", {6, 5}},
    {u"-pr", {6, 6}},   {u"-dc", {6, 7}},
    {u"-n", {7, 0}},    {u"-r", {7, 1}},   {u"-s", {7, 2}},
};

constexpr USAGE_ENTRY kUsage[] = {
    {Feature{6, 0}, "-H                This flash utility help."},
    {Feature{4, 0}, "-AB               Check battery life percent."},
    {Feature{4, 1}, "-AC               Do not check ac plug in."},
    {Feature{4, 2}, "-ACB              Check AC plug-in & battery percentage."},
    {Feature{0, 0}, "-ALL              Flash all."},
    {Feature{0, 1}, "-B                Flash PEI volume."},
    {Feature{2, 0}, "-BIOS             Flash BIOS region."},
    {std::nullopt,  "-C                Clear CMOS."},
    {Feature{6, 7}, "-DC               Disable comparison in force flash process."},
    {Feature{2, 3}, "-DESC             Flash DESC region."},
    {std::nullopt,  "-DI               Disable ID display."},
    {std::nullopt,  "-E:Offset(Hex),Size(Hex),Address(Hex)\n\r"
                    "                          Update fix size from file offset to physical address.", 2},
    {Feature{3, 4}, "-ECBP             Flash EC with BIOS with percentage"},
    {Feature{3, 3}, "-ECB              Flash EC with BIOS"},
    {Feature{3, 2}, "-ECP              Flash EC with percentage"},
    {Feature{3, 1}, "-EC               Flash EC"},
    {Feature{0, 4}, "-FD               Flash DXE."},
    {Feature{0, 5}, "-FE               Flash EC."},
    {Feature{0, 6}, "-FL               Flash Logo."},
    {Feature{0, 2}, "-FM               Flash CPU Microcode."},
    {Feature{1, 0}, "-FN               Flash OEM NVS."},
    {Feature{0, 7}, "-FP               Flash password."},
    {Feature{1, 1}, "-FT:Type          Flash OEM special type."},
    {Feature{0, 3}, "-FV               Flash Variable"},
    {Feature{6, 2}, "-G                Save current BIOS to file."},
    {Feature{2, 1}, "-GbE              Flash GbE region."},
    {Feature{4, 3}, "-MC               Skip all platform model check."},
    {Feature{2, 2}, "-ME               Flash ME region."},
    {Feature{7, 0}, "-N                Do not reboot after flash."},
    {Feature{2, 4}, "-PDR              Flash Platform Data region."},
    {Feature{6, 5}, "-PQ               Query ROM protection MAP in current ROM."},
    {Feature{6, 6}, "-PR               Query region MAP in current ROM."},
    {Feature{7, 1}, "-R                Reboot after flash."},
    {std::nullopt,  "-RT:Times,Delay   When SMI error, retry how many times and\n\r"
                    "                          delay how many milliseconds between each retry.", 2},
    {Feature{7, 2}, "-S                Shutdown after flash."},
    {Feature{6, 3}, "-U                Show confirm message."},
    {std::nullopt,  "-V                Verify file integrity."},
    {std::nullopt,  "-VRT:Times        When verify error, retry how many times."},
};
// clang-format on

// An option may start with '/' in place of '-', and what follows its ':' is a value.
bool IsOptionAllowed(std::u16string_view token) {
  if (!token.starts_with(u'-') && !token.starts_with(u'/')) return false;
  const UINTN colon = token.find(u':');
  if (colon != token.npos) token = token.substr(0, colon + 1);
  return std::ranges::any_of(kOptions, [token](const ARGV_FILTER_ENTRY& entry) {
    return StrEqualNoCase(entry.Option.substr(1), token.substr(1)) && IsFeatureAllowed(entry.feature);
  });
}

bool IsOnList(std::u16string_view argument, std::string_view list) {
  const auto same = [](CHAR16 wide, CHAR8 narrow) { return wide == static_cast<UINT8>(narrow); };
  for (auto entry = AsciiStrTok(list, " "); !entry.empty(); entry = AsciiStrTok(list, " ")) {
    if (std::ranges::equal(argument, entry, same)) return true;
  }
  return false;
}

}  // namespace

bool ChkFilterTbl_Argv(const CHAR16* command_line) {
  const auto table = GetFilterTable();
  if (!table) return true;
  LogBox(u"Argv filter() |enable|");
  LogDump(u"===== Filter Table ===== \r\n", *table);
  std::u16string_view rest = TextOf(command_line);
  if (rest.size() > kLongestCommandLine) return Refuse(u"The command line is too long.");
  for (auto token = StrTok(rest, u" "); !token.empty(); token = StrTok(rest, u" ")) {
    if (IsOptionAllowed(token)) continue;
    PrintUtilityHdr_Launcher(true);
    PrintLongText(u"Error command: %s (Not supports on current platform)\n\n", token);
    return false;
  }
  return true;
}

void SetCmdLineArgument(UINTN argc, const CHAR16* const* argv) {
  g_uArgc = argv != nullptr ? argc : 0;
  g_ppwszArgv = argv;
}

bool GetArguFilterStatus_Pkg(const CHAR8* allowed) {
  Trace trace(u"GetArguFilterStatus_Pkg");
  for (UINTN i = 1; i < g_uArgc; ++i) {
    if (IsOnList(TextOf(g_ppwszArgv[i]), TextOf(allowed))) continue;
    PrintLongText(u"Error command: %s (Not supports on current package)\n", g_ppwszArgv[i]);
    return trace.Mute(false);
  }
  return TextOf(allowed).empty() ? trace.Mute(true) : true;
}

std::span<const USAGE_ENTRY> GetUsageTable() { return kUsage; }
