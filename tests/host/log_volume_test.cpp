// A log that cannot be written stops at its first line that fails, so that what it holds is a true beginning
// of the run; the screen says so at the road's end, and the update finishes as without a log.
#include "tests/host/test.h"

namespace {

const std::string kLogName = "pemrox_1.00.27.log";
const std::string kIncomplete = "The log is incomplete: it stopped at a line that could not be written.\n";
constexpr UINT64 kUnlimited = ~UINT64{0};

struct Road {
  const char* name;
  std::function<bool(Rig&)> run;
};

const Road kRoads[] = {
    {"the launcher", [](Rig& r) { return r.Launch(kLogEverything) == EFI_SUCCESS; }},
    {"the shell road",
     [](Rig& r) {
       r.Start(kLogEverything);
       const bool updated = r.Shell(r.image);
       r.UnloadDriver();
       return updated;
     }},
};

TEST(LogVolume, ALogThatCannotBeWrittenStopsAndSaysSoWhileTheUpdateFinishes) {
  for (const Road& road : kRoads) {
    Bytes whole;
    UINT64 writes = 0;
    {
      Rig rig;
      ASSERT_TRUE(road.run(rig));
      whole = rig.File(kLogName);
      writes = kUnlimited - rig.disks.volumes[0].good_writes;
    }
    const struct {
      const char* volume;
      UINT64 capacity;
      UINT64 good_writes;
    } rows[] = {
        {"fills up half way", whole.size() / 2, kUnlimited},
        {"fills up at the last line", whole.size() - 1, kUnlimited},
        {"holds the whole log", whole.size(), kUnlimited},
        {"fails the first write", kUnlimited, 0},
        {"fails every write after half of them", kUnlimited, writes / 2},
        {"fails the last write", kUnlimited, writes - 1},
        {"takes every write", kUnlimited, writes},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(road.name + std::string(", a volume that ") + row.volume);
      Rig rig;
      sim::Volume& volume = rig.disks.volumes[0];
      volume.capacity = row.capacity;
      volume.good_writes = row.good_writes;
      EXPECT_TRUE(road.run(rig));
      EXPECT_EQ(rig.Blocks(), kWholeUpdate);
      const Bytes log = rig.File(kLogName);
      const bool is_whole = log == whole;
      EXPECT_TRUE(log.size() <= whole.size() && std::equal(log.begin(), log.end(), whole.begin()));
      EXPECT_EQ(is_whole, row.capacity >= whole.size() && row.good_writes >= writes);
      // The dead volume is not asked again.
      EXPECT_EQ(volume.failed_writes, row.good_writes < writes ? 1U : 0U);
      const std::string said = rig.Said();
      const UINTN note = said.rfind(kIncomplete);
      EXPECT_EQ(note != said.npos, !is_whole);
      EXPECT_EQ(said.find(kIncomplete), note) << "once";
      if (note != said.npos) {
        EXPECT_LE(std::ranges::count(said.substr(note), '\n'), 3) << said.substr(note);
      }
    }
  }
}

// A front end keeps the log on in its own directory; the next start works in the firmware's first volume,
// where a file of the log's name may be the user's.
TEST(LogVolume, AKeptLogStartsAnewWhereTheNextStartWorksAndTakesNoFileOfTheUsers) {
  const Bytes users = ToBytes("the user's own notes");
  const Road roads[] = {{"the secure road", [](Rig& r) { return r.Secure(r.image); }},
                        {"the shell road", [](Rig& r) { return r.Shell(r.image); }}};
  for (const auto& [road, run] : roads) {
    for (const bool has_users_file : {false, true}) {
      SCOPED_TRACE(road + std::string(has_users_file ? ", with the user's file" : ", with no file of that name"));
      Rig rig;
      rig.disks.volumes.emplace_back().directories = {"\\first"};
      const auto first = [&rig] { return rig.disks.volumes[1].files["\\first\\" + kLogName]; };
      if (has_users_file) rig.File(kLogName) = users;
      rig.Load();
      ASSERT_TRUE(rig.Init());
      rig.Call(u"SetImageHandle_Launcher", rig.ImageOnVolume(1));
      rig.Call(u"SetShellCurDir", u"fs1:\\first");
      rig.Call(u"SetEnableDbgLog", UINT8{4});
      ASSERT_TRUE(run(rig));
      const Bytes first_run = first();
      rig.flash = rig.old;
      ASSERT_TRUE(rig.Init());
      rig.Forget();
      EXPECT_TRUE(run(rig));
      EXPECT_EQ(rig.Blocks(), kWholeUpdate);
      EXPECT_THAT(ToText(first_run), HasSubstr(" Ulvis_1Fh \r\n"));
      EXPECT_TRUE(first() == first_run);
      if (has_users_file) {
        EXPECT_TRUE(rig.File(kLogName) == users);
        EXPECT_THAT(rig.Said(), EndsWith("100%\n" + kIncomplete));
      } else {
        EXPECT_THAT(rig.Log(), StartsWith("===> Initialize"));
        EXPECT_THAT(rig.Log(), HasSubstr(" Ulvis_1Fh \r\n"));
        EXPECT_THAT(rig.Said(), Not(HasSubstr(kIncomplete)));
      }
    }
  }
}

// A front end that keeps the log on in its own directory sets that directory again in each start: the log
// goes on in the file that it made there, and a file of its name in a place where it made none stays.
TEST(LogVolume, AKeptLogGoesOnInItsOwnFileWhereTheFrontEndComesBack) {
  for (const bool users_file_there : {false, true}) {
    SCOPED_TRACE(users_file_there ? "a file of the user's in the second directory" : "its own file only");
    Rig rig;
    rig.disks.volumes.emplace_back().directories = {"\\first", "\\second"};
    const auto in = [&rig](const char* directory) -> Bytes& { return rig.disks.volumes[1].files[directory + kLogName]; };
    const Bytes users = ToBytes("the user's own notes");
    if (users_file_there) in("\\second\\") = users;
    rig.Load();
    // A resident front end, whose image stays.
    const EFI_HANDLE image = rig.ImageOnVolume(1);
    const auto start = [&rig, image](const CHAR16* directory) {
      rig.flash = rig.old;
      ASSERT_TRUE(rig.Init());
      rig.Call(u"SetImageHandle_Launcher", image);
      rig.Call(u"SetShellCurDir", directory);
      rig.Forget();
    };
    start(u"fs1:\\first");
    rig.Call(u"SetEnableDbgLog", UINT8{4});
    ASSERT_TRUE(rig.Shell(rig.image));
    const Bytes first_run = in("\\first\\");
    start(u"fs1:\\second");
    EXPECT_TRUE(rig.Shell(rig.image));
    start(u"fs1:\\first");
    EXPECT_TRUE(rig.Shell(rig.image));
    EXPECT_EQ(rig.Blocks(), kWholeUpdate);
    // A log that stopped goes on in no file, its own included.
    const Bytes& own = in("\\first\\");
    EXPECT_EQ(own.size() > first_run.size(), !users_file_there);
    EXPECT_TRUE(std::equal(first_run.begin(), first_run.end(), own.begin()));
    EXPECT_EQ(in("\\second\\") == users, users_file_there);
    EXPECT_EQ(rig.Said().find(kIncomplete) != std::string::npos, users_file_there);
    // The volume ignores the case of a directory's name, and so does the log.
    const UINTN before = own.size();
    start(u"fs1:\\FIRST");
    EXPECT_TRUE(rig.Shell(rig.image));
    EXPECT_EQ(in("\\first\\").size() > before, !users_file_there);
  }
}

// A start is a run of its own: whether its log stops, and whether the screen says so, is its own.
TEST(LogVolume, EachStartLogsAnew) {
  Rig rig;
  rig.Load();
  for (const UINT64 capacity : {UINT64{2 * kKiB}, kUnlimited, UINT64{2 * kKiB}}) {
    SCOPED_TRACE("a volume of " + std::to_string(capacity) + " bytes");
    rig.disks.volumes[0].capacity = capacity;
    rig.flash = rig.old;
    ASSERT_TRUE(rig.Init());
    rig.Settings(kLogEverything);
    EXPECT_TRUE(rig.Shell(rig.image));
    EXPECT_EQ(rig.Log().find("SetStatus_16h") != std::string::npos, capacity == kUnlimited);
    EXPECT_EQ(rig.Said().find(kIncomplete) != std::string::npos, capacity != kUnlimited);
    rig.Forget();
  }
}

// A log that a front end keeps on goes on in no file with a gap: in the next start, the file with the
// beginning of the last run stays as it is.
TEST(LogVolume, AKeptLogThatStoppedLeavesItsFileAsItIs) {
  Rig rig;
  rig.Load();
  rig.Call(u"SetEnableDbgLog", UINT8{4});
  rig.disks.volumes[0].capacity = 2 * kKiB;
  ASSERT_TRUE(rig.Init());
  ASSERT_TRUE(rig.Shell(rig.image));
  const Bytes stopped = rig.File(kLogName);
  rig.disks.volumes[0].capacity = kUnlimited;
  rig.flash = rig.old;
  rig.Forget();
  ASSERT_TRUE(rig.Init());
  EXPECT_TRUE(rig.Shell(rig.image));
  EXPECT_TRUE(rig.File(kLogName) == stopped);
  EXPECT_THAT(rig.Said(), HasSubstr(kIncomplete));
}

}  // namespace
