// The fixture of the QEMU tests: one virtual machine with the simulated firmware, and the shipped file.
#pragma once

#include <gmock/gmock.h>

#include "tests/qemu/vm.h"

constexpr int kPowerCut = 1;

class Qemu : public testing::Test {
 protected:
  Qemu() : vm(std::string("test/qemu/") + testing::UnitTest::GetInstance()->current_test_info()->name(), old) {
    config.carries_out_action = false;
    for (const std::string name : {"driver.efi", "frontend.efi"}) vm.AddFile(name, LoadFile(ProjectFile("build/efi/" + name)));
  }

  void AddTool(const std::string& ini = "", const Bytes& ec = {}) {
    vm.AddTool("build/blank.efi", {image, ini + "\n" + ToText(LoadFile(ProjectFile("payload/platform.ini"))), ec});
  }

  // A line that ends in '?' also shows its result, as "result=0x0".
  void Run(const std::vector<std::string>& lines, int expected_exit_code = 0, const std::string& options = "") {
    std::string script = "load ulvis.efi";
    for (const std::string& line : lines) {
      script += "\n" + (line.ends_with('?') ? line.substr(0, line.size() - 1) + "\necho result=%lasterror%" : line);
    }
    vm.AddConfig("ulvis.cfg", config);
    EXPECT_EQ(vm.Boot(script, "-no-reboot >/dev/null " + options), expected_exit_code);
    EXPECT_THAT(vm.complaints, testing::IsEmpty());
  }

  std::vector<sim::LoggedCall> CallsOf(UINT8 function) const { return sim::CallsOf(vm.calls, function); }

  const Bytes old = VmImage(1, "1.00");
  Bytes image = VmImage(2, "2.00");
  static constexpr UINTN kChangedBlocks = 62;
  static constexpr UINTN kOpenBlocks = 2048 - 0x84 - 2;
  sim::Config config = VmConfig();
  Vm vm;
};
