#include "driver/update/me_update.h"

#include "driver/core/console.h"
#include "driver/core/files.h"
#include "driver/core/life.h"
#include "driver/core/log.h"
#include "driver/core/strings.h"
#include "driver/package/records.h"
#include "driver/settings/ini_settings.h"

namespace {

constexpr std::string_view kUtility = "FwUpdLcl.efi";
constexpr const CHAR16* kScript = u"FwUpdPMX.nsh";
constexpr const CHAR16* kErrorLog = u"error.log";

using ScriptLine = Text8<1024>;

SHELL_EXECUTE_CALLBACK ExecScript;

// Which files of the working directory this run took as its own: a step that fails leaves none of them in
// the way of the next run.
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

ScriptLine LineOf(std::string_view me_file, std::string_view command) {
  return ScriptLine::Formatted(u"%a -f %a %a", kUtility, me_file, command);
}

// A line cut to fit would drop arguments, or leave a quote open.
bool FitsScriptLine(std::string_view me_file, std::string_view command) {
  return kUtility.size() + 4 + me_file.size() + 1 + command.size() <= ScriptLine::kMaxLength;
}

bool IsPlainCommandLine(std::string_view me_file, std::string_view command) {
  if (HasShellSyntax(me_file) || HasShellSyntax(command)) {
    return Refuse(u"MEFileName and Command must not hold | < > % ^ or control characters.");
  }
  if (HasOpenQuote(me_file) || HasOpenQuote(command)) {
    return Refuse(u"MEFileName and Command must not hold an odd number of \".");
  }
  return FitsScriptLine(me_file, command) ||
         Refuse(u"MEFileName and Command make a script line of over 1023 characters.");
}

bool NotInPackage(const CHAR8* what, std::string_view name) {
  PrintLongText(u"Warning! - %a (%a) not found in current package.\r\n", what, name);
  return false;
}

bool InTheWay(std::string_view name) {
  Print(u"Error: The file %a is in the way of the ME update.\n", name);
  return false;
}

enum class Place { kFree, kOurs, kTaken };

// A file with the resource's very bytes was extracted by a run that was cut before it deleted it.
Place PlaceOf(std::string_view name) {
  if (IsFileAbsent(ResourceFileName(name).chars)) return Place::kFree;
  return HoldsResource(name) ? Place::kOurs : Place::kTaken;
}

// The step deletes the files that it extracts, so it never extracts over one that it did not write.
bool IsFree(std::string_view name) { return PlaceOf(name) != Place::kTaken || InTheWay(name); }

// The volume ignores the case of a name's letters.
bool NamesUtility(std::string_view me_file) {
  return StrEqualNoCase(ResourceFileName(me_file).View(), ResourceFileName(kUtility).View());
}

bool CanExtract(std::string_view name) {
  return PlaceOf(name) != Place::kFree || HasTemporaryName(ResourceFileName(name).chars);
}

// Both resources are there, and no file of the user's is in their way, before either file is written.
bool CheckResources(std::string_view me_file) {
  if (!IsResourceName(me_file)) return NotInPackage("ME File", me_file);
  if (NamesUtility(me_file)) return InTheWay(me_file);
  if (!IsFree(kUtility) || !IsFree(me_file)) return false;
  if (!HasResourceFile(kUtility)) return NotInPackage("utility", kUtility);
  if (!HasResourceFile(me_file)) return NotInPackage("ME File", me_file);
  return CanExtract(kUtility) && CanExtract(me_file);
}

bool IsUtilityPresent() {
  if (LoadFileToBuffer(ResourceFileName(kUtility).chars, nullptr, nullptr)) return true;
  LogDetail(u"utility %a (not found)\r\n", kUtility);
  Print(u"Warning! - utility %a not found.\r\n", kUtility);
  return false;
}

// A file that an earlier run left is taken as it is; either way this run deletes it afterwards.
bool Extract(std::string_view name, bool& ours) {
  const Place place = PlaceOf(name);
  if (place == Place::kTaken) return InTheWay(name);
  ours = true;
  if (place == Place::kOurs || GetResourceFile(name)) return true;
  Print(u"Error: The file %a could not be extracted.\n", name);
  return false;
}

bool WriteScript(std::string_view me_file, std::string_view command) {
  const ScriptLine line = LineOf(me_file, command);
  LogDetail(u"exec (%a)\r\n", line.View());
  if (ReplaceFile(kScript, ViewOf(line.View()))) return true;
  LogDetail(u"make script |fail| %s\r\n", kScript);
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

// True when the script ran. `extracted` tells which files of the working directory are this run's. The
// ME file's name is looked at after the utility is out, since the volume may take the two for one file.
bool RunUtility(std::string_view me_file, std::string_view command, Extracted& extracted) {
  if (GetPackageStatus() && !(Extract(kUtility, extracted.utility) && Extract(me_file, extracted.me_file))) {
    return false;
  }
  if (!WriteScript(me_file, command) || !IsUtilityPresent()) return false;
  // An old log would be taken for this run's.
  if (!DeleteFileByName(kErrorLog)) return Refuse(u"The old error.log cannot be deleted.");
  // The utility may rewrite the ME: from here on the road can fail, and can no longer be refused.
  NoteWriteSent();
  ExecScript(kScript);
  DeleteFileByName(kScript);
  return true;
}

}  // namespace

void SetShellExecuteCallback(SHELL_EXECUTE_CALLBACK callback) { ExecScript = callback; }

bool CheckMeRequest() {
  const std::string_view me_file = g_sIniSetting.szMeFileName.View();
  const std::string_view command = g_sIniSetting.szMeCommand.View();
  if (me_file.empty()) return true;
  if (ExecScript == nullptr) return Refuse(u"The ME update needs a front end that runs shell scripts.");
  if (!IsPlainCommandLine(me_file, command)) return false;
  if (GetPackageStatus() ? !CheckResources(me_file) : !IsUtilityPresent()) return false;
  return HasTemporaryName(kScript);
}

bool ProcUpdOemME_extern() {
  const std::string_view me_file = g_sIniSetting.szMeFileName.View();
  if (me_file.empty()) return true;
  LogBox(u"ProcUpdOemME_extern() |enable|");
  Extracted extracted;
  const bool ran = RunUtility(me_file, g_sIniSetting.szMeCommand.View(), extracted);
  if (extracted.utility) DeleteFileByName(ResourceFileName(kUtility).chars);
  if (extracted.me_file) DeleteFileByName(ResourceFileName(me_file).chars);
  return ran && DidUtilitySucceed();
}
