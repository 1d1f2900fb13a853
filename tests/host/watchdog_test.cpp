// The launcher started as a boot option, under the watchdog that the boot manager arms.
#include "tests/host/test.h"

namespace {

TEST(Watchdog, IsOffBeforeTheLauncherLoadsItsDriver) {
  Rig rig;
  std::optional<UINTN> at_load;
  rig.images.on_load = [&](ByteSpan /*file*/) { at_load = rig.board.watchdog_seconds; };
  EXPECT_EQ(rig.Launch(), EFI_SUCCESS);
  EXPECT_EQ(at_load, 0);
  EXPECT_EQ(rig.Blocks(), kWholeUpdate);
}

}  // namespace
