// The power is cut after the k-th firmware call, for every k, and a fresh driver runs again with the same
// input: the flash then holds what one clean run writes, with the reserved blocks old, or the second run
// refuses and writes nothing.
#include "tests/host/test.h"

namespace {

struct Road {
  const char* name;
  std::string_view plan;          // The blocks that one clean run writes; kNothingWritten: it refuses.
  Arrange arrange;                // Once for the machine, before the first run.
  std::function<bool(Rig&)> run;  // From loading the driver on. True when the tool reported success.
};

// Blocks of 8 KiB are larger than the reserved ranges: the two that touch one and an open block stay out,
// and the flash holds those open blocks' bytes already, unless the last one is new too.
Arrange ArrangePfat(bool last_is_new) {
  return [=](Rig& rig) {
    rig.config.has_pfat = true;
    Bytes image = Patched(rig.old, 0, Part(rig.image, 0, 8 * kBlock));
    image = Patched(image, 12 * kBlock, Part(rig.image, 12 * kBlock, last_is_new ? 4 * kBlock : 2 * kBlock));
    rig.image = image;
  };
}

bool RunPfat(Rig& rig) {
  rig.Load();
  if (!rig.Init()) return false;
  rig.Settings("");
  return rig.Shell(Pfat(rig.image, 2 * kBlock));
}

const Road kRoads[] = {
    {"PFAT with blocks larger than the reserved ranges", "WWWWWWWW....WW..", ArrangePfat(false), RunPfat},
    {"PFAT that would leave new bytes out", kNothingWritten, ArrangePfat(true), RunPfat},
};

TEST(PowerCut, ASecondRunEndsAsOneCleanRun) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    Bytes clean;
    UINTN calls = 0;
    {
      Rig rig;
      road.arrange(rig);
      ASSERT_EQ(road.run(rig), road.plan != kNothingWritten);
      ASSERT_EQ(rig.Blocks(), road.plan);
      clean = rig.flash;
      calls = rig.calls.size();
    }
    for (UINT32 k = 0; k < calls && !HasFailure(); ++k) {
      SCOPED_TRACE("k = " + std::to_string(k));
      Rig rig;
      road.arrange(rig);
      rig.config.faults = {{sim::kAnyFunction, 1, 1, k, Fault::kCutPower}};
      // The last call is the notice after the write: a run may end well without it.
      EXPECT_TRUE(!road.run(rig) || rig.flash == clean) << rig.Blocks();
      ASSERT_TRUE(std::exchange(rig.firmware.dead, false));
      rig.config.faults = {};
      const Bytes cut = rig.flash;
      const bool success = road.run(rig);
      EXPECT_TRUE(rig.flash == (success ? clean : cut)) << rig.Blocks();
    }
  }
}

}  // namespace
