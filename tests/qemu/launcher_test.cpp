// The launcher in real firmware, started as a boot manager starts a boot option.
#include "tests/qemu/qemu.h"

namespace {

TEST_F(Qemu, AWatchdogArmedJustBeforeTheLauncherDoesNotCutItsUpdate) {
  AddTool();
  Run({"frontend.efi -watchdog pemrox.efi?"});
  EXPECT_THAT(vm.console, testing::ContainsRegex("Update Progress: Completed.*result=0x0"));
  EXPECT_EQ(CallsOf(0x15).size(), kChangedBlocks);
  EXPECT_EQ(CallsOf(0x16).size(), 1);
  EXPECT_TRUE(vm.FlashHolds(image));
}

// The shell passes the line as typed, the program's name first.
TEST_F(Qemu, AnArgumentStartsNoUpdateAndTheNameAloneDoes) {
  AddTool();
  Run({"pemrox.efi -h?", "pemrox.efi?"});
  EXPECT_THAT(vm.console, testing::ContainsRegex("takes no arguments. Nothing was written.\r\nresult=0x3\r\n"
                                                 ".*Update Progress: Completed.*result=0x0"));
  EXPECT_EQ(CallsOf(0x10).size(), 1);
  EXPECT_TRUE(vm.FlashHolds(image));
}

}  // namespace
