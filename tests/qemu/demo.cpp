// make demo: a virtual machine updates its own firmware, reboots from it, and runs the tool once more.
#include <cstdio>
#include <cstdlib>

#include "tests/qemu/vm.h"

namespace {

constexpr const char* kScript = R"(
if exist updated then
  cp -q second.cfg ulvis.cfg > nul
endif
echo yes > updated
load ulvis.efi
pemrox.efi)";

struct Tally {
  UINTN written = 0;
  UINTN read = 0;
  Bytes ec;
};

// One for each run of the tool.
std::vector<Tally> TallyRuns(const std::vector<sim::LoggedCall>& calls) {
  std::vector<Tally> runs;
  for (const sim::LoggedCall& call : calls) {
    if (call.function == 0x10) runs.emplace_back();
    if (call.function == 0x14) ++runs.back().read;
    if (call.function == 0x15) ++runs.back().written;
    if (call.function == 0x20) runs.back().ec = runs.back().ec + call.request;
  }
  return runs;
}

bool Check(bool holds, const char* claim) {
  std::printf("  %-7s%s\n", holds ? "ok" : "FAILED", claim);
  return holds;
}

bool Report(const Vm& vm, const sim::Payload& payload, int exit_code) {
  const std::vector<Tally> runs = TallyRuns(vm.calls);
  // Below the machine's screen, in plain colours and with a cursor.
  std::printf("\033[0m\033[?25h\033[25;1H\n\nAs the host sees it:\n");
  for (const Tally& run : runs) {
    const UINTN skipped = run.read - 2 * run.written;
    std::printf("  run %td: %zu blocks written and verified, %zu skipped as equal, %zu kept as reserved\n",
                &run - runs.data() + 1, run.written, skipped, kVmFlashSize / kBlock - run.written - skipped);
  }
  const UINTN before = vm.console.find("Current System BIOS Version: 1.00");
  return Check(exit_code == 0 && runs.size() == 2 && vm.complaints.empty(),
               "the machine ran the tool, rebooted and ran it again") &&
         Check(vm.FlashHolds(payload.bios), "the flash holds the new image, and its private area is unchanged") &&
         Check(runs[0].ec == payload.ec, "the EC received its image") &&
         Check(vm.console.find("Current System BIOS Version: 2.00", before) != std::string::npos,
               "the running version went from 1.00 to 2.00") &&
         Check(runs[1].written == 0, "the second run found nothing to write");
}

}  // namespace

int main() try {
  Vm vm("demo", VmImage(1, "1.00", 4 * kMiB));
  const sim::Payload payload{VmImage(2, "2.00", 4 * kMiB), ToText(LoadFile(ProjectFile("payload/platform.ini"))),
                             Noise(128 * kKiB, 3)};
  vm.AddTool("build/blank.efi", payload);
  sim::Config config = VmConfig();
  vm.AddConfig("ulvis.cfg", config);
  // After the reboot, the firmware's policy asks for a shutdown instead.
  config.common_flash_action = 2;
  vm.AddConfig("second.cfg", config);
  const int exit_code = vm.Boot(kScript, "");
  return Report(vm, payload, exit_code) ? EXIT_SUCCESS : EXIT_FAILURE;
} catch (const std::exception& error) {
  std::fprintf(stderr, "demo: %s\n", error.what());
  return EXIT_FAILURE;
}
