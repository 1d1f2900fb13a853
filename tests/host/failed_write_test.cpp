// A write that the firmware refuses fails the update, however little the loop was told to check.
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

}  // namespace
