// The settings variable as the real shell sets it and the real firmware keeps it.
#include <gmock/gmock.h>

#include "tests/qemu/qemu.h"

namespace {

using testing::HasSubstr;

const std::string kVariable = "FlashINISettings -guid 382AF2BB-FFFF-ABCD-AAEE-CCE099338877";

std::string SetVariable(const std::string& attributes, std::string_view text) {
  std::string hex;
  for (const char c : text) hex += Text8<4>::Formatted(u"%02X", c).chars;
  return "setvar " + kVariable + " " + attributes + " =" + hex;
}

// The BIOS region begins within the changed part of the image, so that it alone differs from a whole
// update. The private area lies in the ME region.
class SettingsVariableInQemu : public Qemu {
 protected:
  static constexpr UINT32 kBiosStart = 0x20000;

  SettingsVariableInQemu() {
    config.regions = {{0, 0, kBlock}, {2, kBlock, kBiosStart - kBlock}, {1, kBiosStart, kVmFlashSize - kBiosStart}};
  }

  Bytes WithRegion(const Bytes& flash, UINT32 offset, UINT32 size) const {
    return Patched(flash, offset, Part(image, offset, size));
  }
  Bytes WithBios(const Bytes& flash) const { return WithRegion(flash, kBiosStart, kVmFlashSize - kBiosStart); }
  Bytes WithMe(const Bytes& flash) const { return WithRegion(flash, kBlock, kBiosStart - kBlock); }
};

TEST_F(SettingsVariableInQemu, DirectsTheRunAfterAPowerCutAndGoesOnlyWhenItEndedWell) {
  vm.AddFile("new.fd", image);
  vm.AddFile("none.ini", ToBytes("[none]"));
  config.faults = {{0x15, 1, 1, 10, sim::Fault::kCutPower}};
  Run({SetVariable("-nv -bs", "[Region]\nBIOS=1"), "load driver.efi", "frontend.efi none.ini new.fd"}, kPowerCut);
  EXPECT_FALSE(vm.FlashHolds(old) || vm.FlashHolds(WithBios(old)));
  config.faults = {};
  Run({"load driver.efi", "frontend.efi none.ini new.fd?", "dmpstore " + kVariable + "?"});
  EXPECT_THAT(vm.console, HasSubstr("result=0x0\r\n"));
  EXPECT_THAT(vm.console, HasSubstr("result=0xE\r\n"));
  EXPECT_TRUE(vm.FlashHolds(WithBios(old)));
}

// With -rt the running operating system could have set the variable; without it, only boot-time code.
TEST_F(SettingsVariableInQemu, IsRefusedAndDeletedWhenTheOperatingSystemCouldHaveSetIt) {
  AddTool("[Region]\nME=1");
  Run({SetVariable("-nv -bs -rt", "[Region]\nBIOS=1"), "pemrox.efi?", "dmpstore " + kVariable + "?"});
  EXPECT_THAT(vm.console, HasSubstr("Error: The settings could not be loaded.\r\n"
                                    "FlashINISettings can be set by the running OS, so it was deleted unused.\r\n"
                                    "Set it again in the shell without -rt, or run again for the carried settings.\r\n"));
  EXPECT_THAT(vm.console, testing::ContainsRegex("result=0x3\r\n.*result=0xE\r\n"));
  EXPECT_THAT(CallsOf(0x15), testing::IsEmpty());
  EXPECT_THAT(CallsOf(0x1B), testing::IsEmpty());
  EXPECT_TRUE(vm.FlashHolds(old));

  Run({"pemrox.efi?", SetVariable("-nv -bs", "[Region]\nBIOS=1"), "pemrox.efi?", "dmpstore " + kVariable + "?"});
  EXPECT_THAT(vm.console, testing::ContainsRegex("result=0x0\r\n.*result=0x0\r\n.*result=0xE\r\n"));
  EXPECT_TRUE(vm.FlashHolds(WithBios(WithMe(old))));
}

}  // namespace
