// A front end's callbacks run in the middle of a road, and may call any slot: none that would change the road
// acts there.
#include "tests/host/test.h"

namespace {

const std::string kRefused = " refused: an update is running.\n";

Rig* g_rig;
std::function<UINT64(Rig&)> g_nested;
// What each nested call returned.
std::vector<UINT64> g_results;

void Nest() {
  if (g_nested) g_results.push_back(g_nested(*g_rig));
}

void OnProgress(UINT8) { Nest(); }
void OnScript(const CHAR16*) { Nest(); }

struct Road {
  const char* name;
  std::string ini;
  Arrange arrange;
  bool (*run)(Rig&);
};

struct Outcome {
  bool updated;
  Bytes flash;
  std::string sequence;
  std::string said;
  std::string finish;
  std::string log;
};

UINTN Count(const std::string& text, const std::string& line) {
  UINTN count = 0;
  for (UINTN at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

struct Nested {
  std::string slot;
  std::function<UINT64(Rig&)> call;
  UINT64 refused;  // What the slot returns when it refuses.
};

Outcome Drive(const Road& road, const Nested* nested = nullptr) {
  Rig rig;
  // Where SetImageHandle_Launcher may move the files.
  rig.disks.volumes.emplace_back();
  g_rig = &rig;
  g_results.clear();
  rig.Start(kLogEverything + road.ini);
  // The commands have what they need to act.
  rig.Call(u"SetCommand_g");
  std::u16string edt = u"edt4w:1";
  rig.Call<bool>(u"SetCommand_Edt", edt.data());
  road.arrange(rig);
  rig.Forget();
  g_nested = nested != nullptr ? nested->call : nullptr;
  Outcome outcome{road.run(rig), rig.flash, rig.Sequence(), rig.Said(), "", ""};
  g_nested = nullptr;
  outcome.finish = rig.Finish();
  outcome.log = rig.Log();
  if (nested != nullptr) {
    // Once the road has ended, the slot is refused no more. New settings may have moved the log.
    nested->call(rig);
    std::string logs;
    for (const auto& [name, content] : rig.disks.volumes[0].files) logs += ToText(content);
    EXPECT_EQ(Count(logs, nested->slot + kRefused), g_results.size());
  }
  return outcome;
}

std::string WithoutRefusals(std::string log) {
  for (UINTN end = log.find(kRefused); end != std::string::npos; end = log.find(kRefused)) {
    const UINTN begin = log.rfind('\n', end) + 1;
    log.erase(begin, end + kRefused.size() - begin);
  }
  return log;
}

const Road kRoads[] = {
    {"the secure road's partial update, from the progress callback", "",
     [](Rig& r) {
       r.Switch(Partial(0, 2 * kBlock, kBase + 4 * kBlock));
       r.driver->SetProgressCallback(OnProgress);
     },
     [](Rig& r) { return r.Secure(r.image); }},
    {"the shell road, from the progress callback", "", [](Rig& r) { r.driver->SetProgressCallback(OnProgress); },
     [](Rig& r) { return r.Shell(r.image); }},
    {"the shell road, from the shell-execute callback", "[UpdateOEMME]\nMEFileName=me.bin\n",
     [](Rig& r) {
       r.File("fwupdlcl.efi") = ToBytes("utility");
       r.driver->SetShellExecuteCallback(OnScript);
     },
     [](Rig& r) { return r.Shell(r.image); }},
};

FUNCTIONAL_SWITCH BareRecord() {
  FUNCTIONAL_SWITCH record{};
  record.Revision = 3;
  return record;
}

// Each would change what the road writes, how, or what follows it.
const Nested kNested[] = {
    {"ProtoRunShellUpdate", [](Rig& r) { return r.driver->ProtoRunShellUpdate(nullptr, 0); }, EFI_UNSUPPORTED},
    {"ProtoRunShellUpdate", [](Rig& r) { return UINT64{r.Shell(r.old)}; }, false},
    {"RunSecureUpdate", [](Rig& r) { return UINT64{r.Secure(r.old)}; }, false},
    {"DriverInit", [](Rig& r) { return UINT64{r.Init()}; }, false},
    {"LoadSettings",
     [](Rig& r) {
       std::string text = "[Others]\nDisableCompare=1";
       UINT32 size = text.size();
       return r.driver->LoadSettings(text.data(), &size);
     },
     EFI_UNSUPPORTED},
    {"SetFunctionalSwitch",
     [](Rig& r) {
       const FUNCTIONAL_SWITCH record = BareRecord();
       r.driver->SetFunctionalSwitch(&record);
       return UINT64{0};
     },
     0},
    {"InitAndGetFunctionalSwitch",
     [](Rig& r) {
       FUNCTIONAL_SWITCH record = BareRecord();
       r.driver->InitAndGetFunctionalSwitch(&record, true);
       return UINT64{record.CompareBeforeWrite};
     },
     0},
    {"ProtoInitialSmi", [](Rig& r) { return UINT64{r.driver->ProtoInitialSmi()}; }, false},
    {"ProtoIsSecureImageCheck",
     [](Rig& r) {
       const Bytes marker = SecureImageMarker();
       return UINT64{r.driver->ProtoIsSecureImageCheck(marker.data(), marker.size())};
     },
     false},
    {"FuncCommand_query", [](Rig& r) { return UINT64{r.Call<bool>(u"FuncCommand_query", u"saved.fd")}; }, false},
    {"ProcUpdCommand_Edt", [](Rig& r) { return UINT64{r.Call<bool>(u"ProcUpdCommand_Edt")}; }, false},
    {"FuncUlvis_16h", [](Rig& r) { return UINT64{r.Call<bool>(u"FuncUlvis_16h")}; }, false},
    {"SetShellCurDir",
     [](Rig& r) {
       r.Call(u"SetShellCurDir", u"fs0:\\elsewhere");
       return UINT64{0};
     },
     0},
    {"SetImageHandle_Launcher",
     [](Rig& r) {
       r.Call(u"SetImageHandle_Launcher", r.ImageOnVolume(1));
       return UINT64{0};
     },
     0},
};

TEST(Reentry, NoSlotThatChangesStateActsWhileARoadRuns) {
  for (const Road& road : kRoads) {
    const Outcome alone = Drive(road);
    ASSERT_TRUE(alone.updated) << road.name;
    for (const auto& nested : kNested) {
      SCOPED_TRACE(std::string(road.name) + ": " + nested.slot);
      const Outcome outcome = Drive(road, &nested);
      EXPECT_THAT(g_results, Not(IsEmpty()));
      EXPECT_THAT(g_results, testing::Each(nested.refused));
      EXPECT_EQ(Count(outcome.log, nested.slot + kRefused), g_results.size());
      EXPECT_EQ(WithoutRefusals(outcome.log), alone.log);
      EXPECT_EQ(outcome.updated, alone.updated);
      EXPECT_TRUE(outcome.flash == alone.flash);
      EXPECT_EQ(outcome.sequence, alone.sequence);
      EXPECT_EQ(outcome.said, alone.said);
      EXPECT_EQ(outcome.finish, alone.finish);
    }
  }
}

}  // namespace
