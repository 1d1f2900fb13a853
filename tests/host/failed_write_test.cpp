// A write that the firmware refuses fails the update, however little the loop was told to check, and nothing
// that a front end sets before or after it reboots the machine into what the write left.
#include "tests/host/test.h"

namespace {

TEST(WriteLoop, ARefusedWriteFailsTheUpdateAlsoWithoutVerify) {
  const struct {
    sim::List<Fault, 4> faults;
    bool success;
    std::string_view blocks;
    const char* finish;  // Action, clear CMOS, completion state.
  } cases[] = {
      {{}, true, kWholeUpdate, "201"},
      {{{0x15, 1, sim::kAlways, 2}}, false, "WW..............", "000"},
      // The notice before the first write.
      {{{0x1A, 1, 1}}, false, kNothingWritten, "000"},
  };
  for (const auto& c : cases) {
    for (const bool secure : {true, false}) {
      SCOPED_TRACE(testing::Message() << &c - cases << (secure ? " secure" : " shell"));
      Rig rig;
      rig.config.faults = c.faults;
      const std::string ini = "[Others]\nDisableVerify=1";
      bool success = false;
      if (secure) {
        success = rig.Launch(ini) == EFI_SUCCESS;
      } else {
        rig.Start(ini);
        success = rig.Shell(rig.image);
      }
      EXPECT_EQ(success, c.success);
      EXPECT_EQ(rig.Blocks(), c.blocks);
      EXPECT_EQ(rig.Finish(), c.finish);
    }
  }
}

// Each fails once the flash has changed.
struct Failure {
  const char* name;
  std::string ini;
  bool with_ec;
  bool shell_road_too;
  Arrange arrange;
};

const Failure kFailures[] = {
    {"a refused write", "", false, true,
     [](Rig& r) {
       r.config.faults = {{0x15, 1, sim::kAlways, 2}};
     }},
    {"a block that does not read back", "", false, true,
     [](Rig& r) {
       r.config.faults = {{0x15, 0, 1, 2, Fault::kHalfDone}};
     }},
    {"the EC after the write", "", true, true, [](Rig& r) { r.config.faults = {{0x20}}; }},
    {"the factory copy after the write", "[FactoryCopy]\nRestore=1\n", false, false,
     [](Rig& r) {
       r.config.faults = {{0x49}};
       r.console.keys = {u' '};
     }},
};

void Set16h(Rig& rig, UINT8 clear_cmos, UINT8 action, UINT8 complete) {
  rig.Call(u"SetStatus_16h", clear_cmos, action, complete);
}

struct FrontEnd {
  const char* name;
  std::string ini;
  Arrange before;
  Arrange after;
  const char* clean;  // What 16h carries when nothing failed.
};

const FrontEnd kFrontEnds[] = {
    {"nothing", "", [](Rig&) {}, [](Rig&) {}, "201"},
    {"SetStatus_16h keeping every value, after the road", "", [](Rig&) {}, [](Rig& r) { Set16h(r, 0xEF, 0xEF, 0xEF); }, "201"},
    {"SetStatus_16h with a reboot, before the road", "", [](Rig& r) { Set16h(r, 0xEF, 2, 1); }, [](Rig&) {}, "201"},
    {"-c", "", [](Rig& r) { r.Call(u"SetCommand_c"); }, [](Rig&) {}, "211"},
    {"-c, and SetStatus_16h keeping every value after the road", "", [](Rig& r) { r.Call(u"SetCommand_c"); },
     [](Rig& r) { Set16h(r, 0xEF, 0xEF, 0xEF); }, "211"},
    {"-s", "", [](Rig& r) { r.Call(u"SetCommand_s"); }, [](Rig&) {}, "101"},
    {"the override", "[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\nAction=2\n", [](Rig&) {}, [](Rig&) {}, "101"},
};

TEST(FailedWrite, NothingAFrontEndSetsRebootsIntoIt) {
  const Bytes ec = Noise(64 * kKiB, 3);
  for (const Failure& failure : kFailures) {
    for (const bool secure : {true, false}) {
      if (!secure && !failure.shell_road_too) continue;
      for (const FrontEnd& front_end : kFrontEnds) {
        for (const bool fails : {false, true}) {
          SCOPED_TRACE(testing::Message() << failure.name << (secure ? ", secure road, " : ", shell road, ") << front_end.name
                                          << (fails ? "" : ", clean run"));
          Rig rig;
          if (fails) failure.arrange(rig);
          rig.Start(failure.ini + front_end.ini);
          front_end.before(rig);
          bool updated = false;
          if (secure) {
            updated = rig.Secure(rig.image, failure.with_ec ? ec : Bytes());
          } else {
            if (failure.with_ec) rig.Switch([](auto& s) { s.UpdateEcWithBios = 1; });
            updated = rig.Shell(failure.with_ec ? ec + rig.image : rig.image);
          }
          front_end.after(rig);
          EXPECT_EQ(updated, !fails);
          EXPECT_FALSE(rig.Untouched());
          EXPECT_EQ(rig.Finish(), fails ? "000" : front_end.clean);
        }
      }
    }
  }
}

const std::string kFailed = "Error: Update BIOS Failed!\n";
const std::string kHalfWritten = "The flash may be half written. Do not turn the machine off or reset it.\n"
                                 "Run the tool again: it skips the blocks that are right and writes the rest.\n";
const std::string kCopyLog = "First copy the log elsewhere (cp in the shell): the next run replaces it.\n";

bool ShellRoad(Rig& rig, const std::string& ini, const Bytes& file) {
  rig.Start(ini);
  const bool updated = rig.Shell(file);
  rig.Call(u"ExplainFailedUpdate");
  return updated;
}

// After its own failure line the launcher has the driver say what to do, which only a write calls for.
TEST(FailedWrite, TheScreenSaysWhatToDoOnlyAfterAWrite) {
  const struct {
    const char* name;
    std::string ini;
    Arrange arrange;
    std::function<bool(Rig&, const std::string&)> run;
    std::string ending;
  } cases[] = {
      {"the first write refused", "[none]", [](Rig& r) { r.config.faults = {{0x15}}; }, nullptr, kFailed + kHalfWritten},
      {"a block that does not read back", "[none]",
       [](Rig& r) {
         r.config.faults = {{0x15, 0, 1, 2, Fault::kHalfDone}};
       },
       nullptr, kFailed + kHalfWritten},
      {"the EC after the write", "[none]", [](Rig& r) { r.config.faults = {{0x20}}; }, nullptr, kFailed + kHalfWritten},
      {"a failed write with the log on", kLogEverything, [](Rig& r) { r.config.faults = {{0x15}}; }, nullptr,
       kFailed + kHalfWritten + kCopyLog},
      {"the image refused by 1Bh, before the first write", "[none]",
       [](Rig& r) {
         r.config.faults = {{0x1B, 0x30}};
       },
       nullptr, kFailed},
      {"no adapter, with the log on", kLogEverything, [](Rig& r) { r.config.adapter = 0; }, nullptr, kFailed},
      {"a clean run", kLogEverything, [](Rig&) {}, nullptr, "Update Progress: Completed  \n"},
      {"the shell road's failed write", "", [](Rig& r) { r.config.faults = {{0x15}}; },
       [](Rig& r, const std::string& ini) { return ShellRoad(r, ini, r.image); }, kHalfWritten},
      {"the shell road, refused for an image without a version table", "", [](Rig&) {},
       [](Rig& r, const std::string& ini) { return ShellRoad(r, ini, Noise(64 * kKiB, 2)); }, ""},
      // Each is the road's only write: an EC-only update, and a restore over a flash that holds the image.
      {"an EC-only update whose EC fails", "", [](Rig& r) { r.config.faults = {{0x20}}; },
       [](Rig& r, const std::string& ini) {
         r.Start(ini);
         r.Switch([](auto& s) { s.UpdateEc = 1; });
         const bool updated = r.Shell(Noise(64 * kKiB, 3));
         r.Call(u"ExplainFailedUpdate");
         return updated;
       },
       kHalfWritten},
      {"the factory copy over a flash that holds the image", "[FactoryCopy]\nRestore=1",
       [](Rig& r) {
         r.config.faults = {{0x49}};
         r.console.keys = {u' '};
         r.flash = r.image;
       },
       nullptr, kFailed + kHalfWritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.arrange(rig);
    if (c.run) {
      c.run(rig, c.ini);
    } else {
      rig.Launch(c.ini, Noise(64 * kKiB, 3));
    }
    EXPECT_THAT(rig.Said(), EndsWith(c.ending));
    // Once, or not at all.
    const std::string said = rig.Said();
    EXPECT_EQ(said.find(kHalfWritten), said.rfind(kHalfWritten));
    EXPECT_EQ(said.find(kHalfWritten) != std::string::npos, c.ending.find(kHalfWritten) != std::string::npos);
  }
}

}  // namespace
