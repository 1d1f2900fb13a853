// Region selections in real UEFI firmware, through the tests' front end.
#include <gmock/gmock.h>

#include "tests/qemu/qemu.h"

namespace {

using testing::HasSubstr;

TEST_F(Qemu, ABiosRegionImageIsWrittenBesideALockedMe) {
  // The BIOS region lies in the erased half, so that OVMF stays whole; the ME region before it is locked.
  config.regions = {{0, 0, kBlock}, {2, kBlock, 0x20000 - kBlock, 0}, {1, 0x20000, 0x20000}};
  const Bytes region = Part(image, 0x20000, 0x20000);
  vm.AddFile("bios.fd", region);
  vm.AddFile("region.ini", ToBytes("[Region]\nBIOS=1\nME=1"));
  // The second run, by the secure road, finds every block written.
  Run({"load driver.efi", "frontend.efi region.ini bios.fd?", "frontend.efi region.ini secure bios.fd?"});
  EXPECT_THAT(vm.console, testing::ContainsRegex("result=0x0.*result=0x0"));
  EXPECT_THAT(vm.console, testing::Not(HasSubstr("does not allow")));
  EXPECT_EQ(CallsOf(0x15).size(), 0x20000 / kBlock);
  EXPECT_TRUE(vm.FlashHolds(Patched(old, 0x20000, region)));
}

}  // namespace
