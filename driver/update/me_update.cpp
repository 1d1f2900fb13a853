#include "driver/update/me_update.h"

#include "driver/core/console.h"
#include "driver/core/files.h"
#include "driver/core/log.h"
#include "driver/package/records.h"
#include "driver/settings/ini_settings.h"

namespace {

constexpr std::string_view kUtility = "FwUpdLcl.efi";
constexpr const CHAR16* kScript = u"FwUpdPMX.nsh";
constexpr const CHAR16* kErrorLog = u"error.log";

SHELL_EXECUTE_CALLBACK ExecScript;

// Which files this run extracted: a step that fails leaves none of them in the way of the next run.
struct Extracted {
  bool utility = false;
  bool me_file = false;
};

// The shell would take these as more than arguments: a pipe or a redirection adds a command or sends
// output over any file, % expands a shell variable, and ^ escapes the character after it.
bool HasShellSyntax(std::string_view text) {
  return std::ranges::any_of(text, [](UINT8 c) {
    return std::string_view("|<>%^").find(static_cast<CHAR8>(c)) != std::string_view::npos || c == 0x7F ||
           (c < ' ' && c != '\t');
  });
}

// The shell refuses a line with an open quote, so the utility would never run and leave no error.log.
bool HasOpenQuote(std::string_view text) { return std::ranges::count(text, '"') % 2 != 0; }

bool IsPlainCommandLine(std::string_view me_file, std::string_view command) {
  if (HasShellSyntax(me_file) || HasShellSyntax(command)) {
    return Refuse(u"MEFileName and Command must not hold | < > % ^ or control characters.");
  }
  if (HasOpenQuote(me_file) || HasOpenQuote(command)) {
    return Refuse(u"MEFileName and Command must not hold an odd number of \".");
  }
  return true;
}

bool NotInPackage(const CHAR8* what, std::string_view name) {
  PrintLongText(u"Warning! - %a (%a) not found in current package.\r\n", what, name);
  return false;
}

// The step deletes the files that it extracts, so it never extracts over one that it did not write.
bool IsFree(std::string_view name) {
  if (IsFileAbsent(ResourceFileName(name).chars)) return true;
  Print(u"Error: The file %a is in the way of the ME update.\n", name);
  return false;
}

// Whatever lies under the name afterwards is this run's, since no file had it.
bool Extract(const CHAR8* what, std::string_view name, bool& extracted) {
  if (!IsFree(name)) return false;
  extracted = true;
  return GetResourceFile(name) || NotInPackage(what, name);
}

// Both names are free, and both resources there, before either file is written; the ME file's name is
// looked at again after the utility is out, since the two may name one file.
bool ExtractResources(std::string_view me_file, Extracted& extracted) {
  if (!IsResourceName(me_file)) return NotInPackage("ME File", me_file);
  if (!IsFree(kUtility) || !IsFree(me_file)) return false;
  if (!HasResourceFile(kUtility)) return NotInPackage("utility", kUtility);
  if (!HasResourceFile(me_file)) return NotInPackage("ME File", me_file);
  return Extract("utility", kUtility, extracted.utility) && Extract("ME File", me_file, extracted.me_file);
}

bool WriteScript(std::string_view me_file, std::string_view command) {
  const auto line = Text8<1024>::Formatted(u"%a -f %a %a", kUtility, me_file, command);
  LogDetail(u"exec (%a)\r\n", line.View());
  if (ReplaceFile(kScript, ViewOf(line.View()))) return true;
  LogDetail(u"make script |fail| %s\r\n", kScript);
  return false;
}

bool IsUtilityPresent() {
  if (LoadFileToBuffer(ResourceFileName(kUtility).chars, nullptr, nullptr)) return true;
  LogDetail(u"utility %a (not found)\r\n", kUtility);
  Print(u"Warning! - utility %a not found.\r\n", kUtility);
  return false;
}

// The log is the utility's only way to report a failure, so one that cannot be read is a failure too.
bool DidUtilitySucceed() {
  if (IsFileAbsent(kErrorLog)) {
    Print(u"\n\n\n\n");
    return true;
  }
  const PoolBuffer log = ReadFile(kErrorLog);
  const ByteView text = log.Bytes();
  PrintLongText(u"\n ===== Warning (%a) ========\r\n  %a\n ==========\r\n", kUtility,
                ReadText(text, 0, std::max<UINTN>(text.size(), 1) - 1));
  return false;
}

// True when the script ran. `extracted` tells which files of the working directory are this run's.
bool RunUtility(std::string_view me_file, std::string_view command, Extracted& extracted) {
  if (GetPackageStatus() && !ExtractResources(me_file, extracted)) return false;
  if (!WriteScript(me_file, command) || !IsUtilityPresent()) return false;
  // An old log would be taken for this run's.
  if (!DeleteFileByName(kErrorLog)) return Refuse(u"The old error.log cannot be deleted.");
  ExecScript(kScript);
  DeleteFileByName(kScript);
  return true;
}

}  // namespace

void SetShellExecuteCallback(SHELL_EXECUTE_CALLBACK callback) { ExecScript = callback; }

bool ProcUpdOemME_extern() {
  const std::string_view me_file = g_sIniSetting.szMeFileName.View();
  const std::string_view command = g_sIniSetting.szMeCommand.View();
  if (me_file.empty()) return true;
  LogBox(u"ProcUpdOemME_extern() |enable|");
  if (ExecScript == nullptr) return Refuse(u"The ME update needs a front end that runs shell scripts.");
  if (!IsPlainCommandLine(me_file, command)) return false;
  Extracted extracted;
  const bool ran = RunUtility(me_file, command, extracted);
  if (extracted.utility) DeleteFileByName(ResourceFileName(kUtility).chars);
  if (extracted.me_file) DeleteFileByName(ResourceFileName(me_file).chars);
  return ran && DidUtilitySucceed();
}
