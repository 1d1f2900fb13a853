// The four promises under every single fault: each way is run again and again, with the k-th allocation,
// firmware call, write or file operation going wrong, for every k. A rig reports leaks by itself.
#include "tests/host/test.h"

namespace {

struct Way {
  const char* name;
  std::string_view plan;          // The blocks that it writes.
  std::function<bool(Rig&)> run;  // From loading the driver on. True when the tool reported success.
  bool by_block_write = true;     // Only then can the tool see a write that did not happen.
  UINT32 block_size = kBlock;
};

const Bytes kEc = Noise(64 * kKiB, 3);

bool Begin(Rig& rig, const std::string& ini = "") {
  rig.Load();
  if (!rig.Init()) return false;
  rig.Settings(ini);
  return true;
}

// A success must have reached the EC as well; a refused piece may have been sent before.
bool WithEc(const Rig& rig, bool success) {
  EXPECT_TRUE(!success || (!rig.CallsOf(0x20).empty() && rig.CallsOf(0x20).back().request == kEc));
  return success;
}

bool RunLauncher(Rig& rig) {
  rig.image = Patched(rig.image, 0xF000, FirmwareVolume(FfsFile(MarkedFileName()), kBlock));
  return WithEc(rig, rig.Launch("[CommonFlash]\n[Region]\nBIOS=1\n[Log_file]\nFlag=1", kEc) == EFI_SUCCESS);
}

bool RunPartial(Rig& rig) {
  if (!Begin(rig)) return false;
  rig.Switch(Partial(kBlock, 3 * kBlock, kBase + kBlock));
  return rig.Shell(rig.image);
}

bool RunEcOnly(Rig& rig) {
  if (!Begin(rig)) return false;
  rig.Switch([](auto& s) { s.UpdateEc = 1; });
  return WithEc(rig, rig.Shell(kEc));
}

bool RunPfat(Rig& rig) {
  rig.config.has_pfat = true;
  return Begin(rig, "[Region]\nBIOS=1") && rig.Shell(Pfat(Part(rig.image, 8 * kBlock, 8 * kBlock), kBlock, 8 * kBlock));
}

bool RunCapsule(Rig& rig) {
  rig.config.has_capsule = true;
  const Bytes capsule = SecurePackage(rig.image);
  const bool success = Begin(rig, "[SecureUpdate]\nviaESP=1") && rig.Shell(capsule);
  // A probe that cannot be made refuses the update, so the tool never writes the image itself.
  EXPECT_TRUE(!success || (rig.CallsOf(0x15).empty() && rig.File("efi\\quenra\\krovale.bin") == capsule));
  return success;
}

bool RunOemSecure(Rig& rig, UINT8 verdict) {
  rig.config.has_oem_secure = true;
  rig.config.oem_verdict = verdict;
  return Begin(rig) && rig.Shell(rig.image);
}

// The utility always fails, so the flash must never be written.
bool RunFailingMeUpdate(Rig& rig) {
  rig.File("app.efi") =
      PackRecord("$ROM_PACK", {}) + Resource("FwUpdLcl.efi", ToBytes("tool")) + Resource("me.bin", ToBytes("me"));
  if (!Begin(rig, "[UpdateOEMME]\nMEFileName=me.bin")) return false;
  rig.Call(u"SetApplicationName", u"app.efi");
  rig.Call<bool>(u"SetPackageStatus");
  rig.driver->SetShellExecuteCallback([](const CHAR16*) { sim::machine->disks.volumes[0].files["\\error.log"] = {'!'}; });
  EXPECT_FALSE(rig.Shell(rig.image));
  return rig.Said().find("===== Warning") != std::string::npos;
}

bool RunReadBack(Rig& rig) {
  rig.File("saved.fd") = Bytes(kMiB);
  if (!Begin(rig)) return false;
  rig.Call(u"SetCommand_g");
  rig.Call<bool>(u"FuncCommand_query", u"saved.fd");
  const bool success = rig.Said().find("Completed") != std::string::npos;
  EXPECT_TRUE(!success || rig.File("saved.fd") == rig.flash);
  return success;
}

const Way kWays[] = {
    {"Launcher", "........W...WW.W", RunLauncher},
    {"Plain", kWholeUpdate, [](Rig& r) { return Begin(r) && r.Shell(r.image); }},
    {"Package", kWholeUpdate, [](Rig& r) { return WithEc(r, Begin(r) && r.Shell(SecurePackage(r.image, kEc))); }},
    {"Kvb", kWholeUpdate, [](Rig& r) { return Begin(r) && r.Shell(Kvb(r.image)); }, true, 32 * kKiB},
    {"Region", "........W...WW.W",
     [](Rig& r) { return Begin(r, "[Region]\nBIOS=1") && r.Shell(Part(r.image, 8 * kBlock, kMiB)); }},
    {"Partial", ".WWW............", RunPartial},
    {"OemFallback", kWholeUpdate, [](Rig& r) { return RunOemSecure(r, 2); }},
    {"OemSecure", kWholeUpdate, [](Rig& r) { return RunOemSecure(r, 1); }, false},
    {"Pfat", "........W...WW.W", RunPfat, false},
    {"Capsule", kWholeUpdate, RunCapsule, false},
    {"EcOnly", kNothingWritten, RunEcOnly, false},
    {"MeUpdate", kNothingWritten, RunFailingMeUpdate, false},
    {"ReadBack", kNothingWritten, RunReadBack, false},
};

class Sweep : public testing::TestWithParam<Way> {
 protected:
  // `count` tells how many events a run without a fault had; `inject` makes the k-th go wrong.
  void ForEveryK(const std::function<UINT64(const Rig&)>& count, const std::function<void(Rig&, UINT32)>& inject,
                 const Arrange& afterwards = {}) {
    const Way& way = GetParam();
    UINT64 events = 0;
    {
      Rig rig(SmallFlash(way.block_size));
      ASSERT_TRUE(way.run(rig));
      ASSERT_EQ(rig.Blocks(), way.plan);
      events = count(rig);
    }
    for (UINT32 k = 0; k < events && !HasFailure(); ++k) {
      SCOPED_TRACE("k = " + std::to_string(k));
      Rig rig(SmallFlash(way.block_size));
      inject(rig, k);
      const bool success = way.run(rig);
      const std::string blocks = rig.Blocks();
      for (UINTN i = 0; i < blocks.size(); ++i) {
        const bool torn = blocks[i] == '?' && (rig.firmware.dead || writes_tear_) && way.plan[i] == 'W';
        EXPECT_TRUE(blocks[i] == way.plan[i] || (!success && (blocks[i] == '.' || torn))) << blocks;
      }
      if (afterwards) afterwards(rig);
    }
  }

  bool writes_tear_ = false;  // A failed write may leave its block neither old nor new.

  static UINT64 Calls(const Rig& rig) { return rig.calls.size(); }
  static UINT64 Writes(const Rig& rig) { return rig.CallsOf(0x15).size(); }
};

TEST_P(Sweep, AnAllocationFails) {
  ForEveryK([](const Rig& rig) { return rig.memory.allocations.seen; },
            [](Rig& rig, UINT32 k) { rig.memory.allocations.failing = k; });
}

TEST_P(Sweep, ACallIsRefused) {
  for (const UINT32 times : {1U, sim::kAlways}) {
    ForEveryK(Calls, [times](Rig& rig, UINT32 k) { rig.config.faults = {{sim::kAnyFunction, 1, times, k}}; });
  }
}

TEST_P(Sweep, AFileOperationFails) {
  for (const bool halves : {false, true}) {
    ForEveryK([](const Rig& rig) { return rig.disks.operations.seen; },
              [halves](Rig& rig, UINT32 k) { rig.disks.operations.failing = k, rig.disks.fails_by_halves = halves; });
  }
}

class WriteSweep : public Sweep {};

TEST_P(WriteSweep, AWriteIsFalselyReportedAsDone) {
  ForEveryK(Writes, [](Rig& rig, UINT32 k) { rig.config.faults = {{0x15, 0, 1, k}}; });
}

TEST_P(WriteSweep, AWriteProgramsHalfItsBlockAndIsReportedAsDone) {
  writes_tear_ = true;
  ForEveryK(Writes, [](Rig& rig, UINT32 k) { rig.config.faults = {{0x15, 0, 1, k, Fault::kHalfDone}}; });
}

// The cut write's whole erase block is torn: erased, or erased with the first half of the write programmed.
void ExpectTornBlock(const Rig& rig, UINT32 block_size, bool half_done) {
  const sim::LoggedCall cut = rig.CallsOf(0x15).back();
  const UINT32 offset = cut.rdi + rig.config.flash_size;  // From the flash base at 4 GiB less its size.
  const UINT32 start = offset - offset % block_size;
  Bytes torn(block_size, 0xFF);
  if (half_done) CopyBytes(ByteSpan(torn).subspan(offset - start), Part(cut.request, 0, cut.rcx / 2));
  EXPECT_TRUE(Part(rig.flash, start, block_size) == torn) << "the block at " << start;
}

TEST_P(WriteSweep, ThePowerIsCutAndASecondRunFinishes) {
  for (const auto effect : {Fault::kCutPower, Fault::kCutPowerHalfDone}) {
    const auto cut = [effect](Rig& rig, UINT32 k) { rig.config.faults = {{0x15, 1, 1, k, effect}}; };
    ForEveryK(Writes, cut, [effect](Rig& rig) {
      ASSERT_TRUE(std::exchange(rig.firmware.dead, false));
      ExpectTornBlock(rig, GetParam().block_size, effect == Fault::kCutPowerHalfDone);
      // A running firmware still knows its name when the block with its version table has been erased.
      rig.after_answer = [](UINT8 function, sim::Registers& r) {
        if (function == 0x11) CopyBytes({reinterpret_cast<UINT8*>(r.rdi), 16}, BytesOf(u"Kestrel"));
      };
      EXPECT_TRUE(GetParam().run(rig));
      EXPECT_EQ(rig.Blocks(), GetParam().plan);
    });
  }
}

std::vector<Way> BlockWriteWays() {
  std::vector<Way> ways;
  std::ranges::copy_if(kWays, std::back_inserter(ways), &Way::by_block_write);
  return ways;
}

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

INSTANTIATE_TEST_SUITE_P(Ways, Sweep, testing::ValuesIn(kWays));
INSTANTIATE_TEST_SUITE_P(Ways, WriteSweep, testing::ValuesIn(BlockWriteWays()));

}  // namespace
