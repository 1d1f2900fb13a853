// The shipped file in real UEFI firmware, against the simulated firmware in real SMM. A pass needs the
// console's word, QEMU's exit code, and what the host finds in the flash, the call log and the disk.
#include <gmock/gmock.h>

#include "tests/qemu/qemu.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;

TEST_F(Qemu, AFullUpdateRebootsAndASecondRunWritesNothing) {
  const Bytes ec = Noise(128 * kKiB, 3);
  // A marker at the end of the image's NV storage, outside the protected variable store, shows whether that
  // is written.
  image = Patched(image, kVmNvStorage.offset + kVmNvStorage.size - 16, ToBytes("never written"));
  config.carries_out_action = true;
  AddTool("", ec);
  Run({"pemrox.efi?"});
  EXPECT_THAT(vm.console, HasSubstr("Update Progress: Completed"));
  EXPECT_THAT(vm.console, testing::Not(HasSubstr("result="))) << "the firmware did not reboot";
  EXPECT_TRUE(vm.FlashHolds(image));
  EXPECT_FALSE(FindSignature(vm.Flash(), ViewOf("never written")));
  std::vector<UINT32> start_up;
  for (UINTN i = 0; i < 7; ++i) start_up.push_back(vm.calls.at(i).function);
  EXPECT_THAT(start_up, testing::ElementsAre(0x10, 0x1F, 0x11, 0x1E, 0x12, 0x13, 0x1C));
  EXPECT_EQ(CallsOf(0x15).size(), kChangedBlocks);
  EXPECT_EQ(CallsOf(0x14).size(), kOpenBlocks + kChangedBlocks);
  EXPECT_TRUE(CallsOf(0x20).at(0).request + CallsOf(0x20).at(1).request == ec);

  config.carries_out_action = false;
  Run({"pemrox.efi?"});
  EXPECT_THAT(vm.console, HasSubstr("Current System BIOS Version: 2.00"));
  EXPECT_THAT(vm.console, HasSubstr("result=0x0"));
  EXPECT_THAT(CallsOf(0x15), IsEmpty());
}

TEST_F(Qemu, ASecondRunFinishesWhatAPowerCutInterrupted) {
  config.faults = {{0x15, 1, 1, 20, sim::Fault::kCutPower}};
  AddTool();
  Run({"pemrox.efi"}, kPowerCut);
  EXPECT_FALSE(vm.FlashHolds(image) || vm.FlashHolds(old));
  config.faults = {};
  Run({"pemrox.efi?"});
  EXPECT_THAT(vm.console, HasSubstr("result=0x0"));
  EXPECT_EQ(CallsOf(0x15).size(), kChangedBlocks - 20);
  EXPECT_TRUE(vm.FlashHolds(image));
}

TEST_F(Qemu, AFailedWriteSaysWhatToDoAndASecondRunFinishes) {
  config.faults = {{0x15, 0, 1, 20, sim::Fault::kHalfDone}};
  AddTool();
  Run({"pemrox.efi?"});
  EXPECT_THAT(vm.console, HasSubstr("Error: Update BIOS Failed!\r\n"
                                    "The flash may be half written. Do not turn the machine off or reset it.\r\n"
                                    "Run the tool again: it skips the blocks that are right and writes the rest.\r\n"
                                    "result=0x3"));
  EXPECT_EQ(CallsOf(0x16).at(0).Cl(), 0);
  EXPECT_EQ(CallsOf(0x16).at(0).request[12], 0);
  config.faults = {};
  Run({"pemrox.efi?"});
  EXPECT_THAT(vm.console, HasSubstr("result=0x0"));
  EXPECT_TRUE(vm.FlashHolds(image));
}

TEST_F(Qemu, NothingIsWrittenWithoutAnAdapterOrBesideAResidentDriver) {
  config.adapter = 0;
  AddTool();
  // The second run can start up only if the first has unloaded its driver.
  const std::string guid = "530D4469-5683-4EAD-AF79-54D1882B8A35";
  Run({"pemrox.efi?", "pemrox.efi", "load driver.efi", "pemrox.efi?", "dh -p " + guid});
  EXPECT_THAT(vm.console, HasSubstr("Warning: No AC Connected"));
  EXPECT_THAT(vm.console, HasSubstr("result=0x3"));
  // The shell finds the resident copy as the line says.
  EXPECT_THAT(vm.console, HasSubstr("Unload the other flash driver (dh -p " + guid +
                                    ").\r\nError: Update BIOS Failed!\r\n"
                                    "result=0x14"));
  EXPECT_THAT(vm.console, HasSubstr("LoadedImage(\\driver.efi)"));
  EXPECT_EQ(CallsOf(0x10).size(), 2);
  EXPECT_TRUE(vm.FlashHolds(old));
}

TEST_F(Qemu, TheMarkedVolumeIsBlankAtLoadImageAndWholeInTheFlash) {
  image = Patched(image, kMiB, FirmwareVolume(FfsFile(MarkedFileName()) + ToBytes("inside the marked volume"), 2 * kBlock));
  AddTool();
  Run({"frontend.efi -watch pemrox.efi"});
  EXPECT_THAT(vm.console, HasSubstr("The marked volume was blank at LoadImage."));
  EXPECT_TRUE(vm.FlashHolds(image));
}

TEST_F(Qemu, TheLauncherCannotRunAnMeUpdateAndWritesNothing) {
  AddTool("[UpdateOEMME]\nMEFileName=me.bin");
  Run({"pemrox.efi?"});
  EXPECT_THAT(vm.console, HasSubstr("Error: This update cannot run the ME update that [UpdateOEMME] asks for."));
  EXPECT_THAT(vm.console, HasSubstr("result=0x3"));
  EXPECT_THAT(CallsOf(0x15), IsEmpty());
  EXPECT_THAT(CallsOf(0x1B), IsEmpty());
  EXPECT_TRUE(vm.FlashHolds(old));
}

TEST_F(Qemu, TheWakeAlarmReachesTheClock) {
  AddTool("[FlashComplete]\nAction=1\n[AutoWakeup]\nFlag=1\nInterval=18000");
  std::vector<std::string> script = {"pemrox.efi"};
  for (const std::string index : {"05", "03", "0B"}) script.insert(script.end(), {"mm 70 " + index + " -io -n", "mm 71 -io -n"});
  Run(script, 0, "-rtc base=2030-01-01T12:30:00");
  // 17:30 or so, and the alarm interrupt switched on.
  EXPECT_THAT(vm.console, testing::ContainsRegex("0x17\r\n0x3[0-2]\r\n0x22"));
  EXPECT_EQ(CallsOf(0x16).at(0).Cl(), 1);
}

TEST_F(Qemu, TheSettingsVariableCountsOnce) {
  const std::string settings = "[Log_file]\nFlag=1\nLevel=4\nFileName=mine.txt\n[MULTI_FD]\nFlag=1\n"
                               "FD#00=PCI,0,1F,0,0,FFFFFFFF,12348086,no.fd\nFD#01=PCI,0,1F,0,0,FFFFFFFF,29188086,q35.fd";
  std::string hex;
  for (const char c : settings) hex += Text8<4>::Formatted(u"%02X", c).chars;
  AddTool("[Log_file]\nFlag=1\nFileName=carried");
  const std::string variable = "FlashINISettings -guid 382AF2BB-FFFF-ABCD-AAEE-CCE099338877";
  Run({"setvar " + variable + " -nv -bs =" + hex, "pemrox.efi", "dmpstore " + variable + "?", "pemrox.efi"});
  EXPECT_THAT(ToText(vm.DiskFile("mine_1.00.27.log")), HasSubstr("FD Match at 2.\r\nFD  - q35.fd(6)\r\n"));
  EXPECT_THAT(vm.console, HasSubstr("result=0xE"));
  EXPECT_EQ(ToText(vm.DiskFile("carried_1.00.27.log")), "DbgLog |level| (0)\r\n");
}

TEST_F(Qemu, ASettingsVariableInUtf16WritesNothingAndStays) {
  std::string hex = "FFFE";
  for (const char c : std::string_view("[Region]\r\nBIOS=1\r\n")) hex += Text8<8>::Formatted(u"%02X00", c).chars;
  AddTool();
  const std::string variable = "FlashINISettings -guid 382AF2BB-FFFF-ABCD-AAEE-CCE099338877";
  const std::string delete_it = "dmpstore -d FlashINISettings -guid 382AF2BB-FFFF-ABCD-AAEE-CCE099338877";
  Run({"setvar " + variable + " -nv -bs =" + hex, "pemrox.efi?", "dmpstore " + variable, delete_it,
       "dmpstore " + variable + "?"});
  EXPECT_THAT(vm.console, HasSubstr("Error: The settings could not be loaded.\r\n"
                                    "The settings came from FlashINISettings, which stays for the next run.\r\n"
                                    "To delete it, type in the shell:\r\n  " +
                                    delete_it + "\r\n"));
  EXPECT_THAT(vm.console, HasSubstr("result=0x3\r\nVariable NV+BS '382AF2BB-FFFF-ABCD-AAEE-CCE099338877:"
                                    "FlashINISettings' DataSize = 0x26\r\n"));
  // The line's own command deletes it.
  EXPECT_THAT(vm.console, HasSubstr("result=0xE"));
  EXPECT_THAT(CallsOf(0x15), IsEmpty());
  EXPECT_THAT(CallsOf(0x1B), IsEmpty());
  EXPECT_TRUE(vm.FlashHolds(old));
}

TEST_F(Qemu, AKvbImageReachesTheFlash) {
  vm.AddFile("new.kvb", Kvb(image, true));
  Run({"load driver.efi", "frontend.efi new.kvb?"});
  EXPECT_THAT(vm.console, HasSubstr("result=0x0"));
  EXPECT_TRUE(vm.FlashHolds(image));
}

TEST_F(Qemu, APfatImageReachesTheFlash) {
  config.has_pfat = true;
  config.regions = {{1, 0x20000, 0x20000}};
  const Bytes region = Part(image, 0x20000, 0x20000);
  vm.AddFile("new.pfa", Pfat(region, 0x8000, 0x20000));
  vm.AddFile("bios.ini", ToBytes("[Region]\nBIOS=1"));
  Run({"load driver.efi", "frontend.efi bios.ini new.pfa?"});
  EXPECT_THAT(vm.console, HasSubstr("result=0x0"));
  EXPECT_EQ(CallsOf(0x42).size(), 4);
  EXPECT_TRUE(vm.FlashHolds(Patched(old, 0x20000, region)));
}

TEST_F(Qemu, APfatImageWhoseHeaderCountsTooFewBlocksSendsNothing) {
  config.has_pfat = true;
  config.regions = {{1, 0x20000, 0x20000}};
  const Bytes region = Part(image, 0x20000, 0x20000);
  vm.AddFile("new.pfa", WithPfatSum(Patched(Pfat(region, 0x8000, 0x20000), region.size() + 0x0C, Le32(2))));
  vm.AddFile("bios.ini", ToBytes("[Region]\nBIOS=1"));
  Run({"load driver.efi", "frontend.efi bios.ini new.pfa?"});
  EXPECT_THAT(vm.console, HasSubstr("Error : PFAT image NOT valid.\r\nresult=0x3"));
  EXPECT_THAT(CallsOf(0x42), IsEmpty());
  EXPECT_TRUE(vm.FlashHolds(old));
}

// The firmware forbids the same version: the version block is new after the cut, and the blocks after it
// are old until a second run writes them. A third finds the image whole.
TEST_F(Qemu, ASecondRunFinishesAnImageWhoseVersionTheFirmwareForbidsAgain) {
  config.policy = 0x03;
  config.faults = {{0x15, 1, 1, 40, sim::Fault::kCutPower}};
  vm.AddFile("new.fd", image);
  Run({"load driver.efi", "frontend.efi new.fd"}, kPowerCut);
  EXPECT_FALSE(vm.FlashHolds(image) || vm.FlashHolds(old));
  config.faults = {};
  Run({"load driver.efi", "frontend.efi new.fd?", "frontend.efi new.fd?"});
  EXPECT_THAT(vm.console, testing::ContainsRegex("The flash does not yet hold this image whole: the update goes on."
                                                 ".*result=0x0.*The version of ROM file is the same as current BIOS."
                                                 "\r\nresult=0x3"));
  EXPECT_EQ(CallsOf(0x15).size(), kChangedBlocks - 40);
  EXPECT_EQ(CallsOf(0x1A).size(), 2) << "the refusal comes before the firmware hears of a flash";
  EXPECT_TRUE(vm.FlashHolds(image));
}

TEST_F(Qemu, ARegionSelectionTakesOnlyAnImageThatFitsIt) {
  const Bytes descriptor = Image(kBlock, 7);
  vm.AddFile("desc.fd", descriptor);
  vm.AddFile("desc.ini", ToBytes("[Region]\nME=1\nDESC=1"));
  vm.AddFile("headed.fd", Bytes(0x100) + image);
  vm.AddFile("bios.ini", ToBytes("[Region]\nBIOS=1\nME=0\nDESC=0"));
  Run({"load driver.efi", "frontend.efi desc.ini desc.fd?", "frontend.efi bios.ini headed.fd?"});
  EXPECT_THAT(vm.console, testing::ContainsRegex("result=0x0.*Error: Size not match!.*Image Size = 0x800100.*result=0x3"));
  EXPECT_EQ(CallsOf(0x15).size(), 1);
  EXPECT_TRUE(vm.FlashHolds(Patched(old, 0, descriptor)));
}

TEST_F(Qemu, TheCapsuleLandsOnTheSataVolume) {
  config.has_capsule = true;
  AddTool();
  vm.AddFile("esp.ini", ToBytes("[SecureUpdate]\nviaESP=1"));
  vm.MakeDisk("usb.img");
  Run({"map", "load driver.efi", "frontend.efi esp.ini pemrox.efi?"}, 0,
      "-device qemu-xhci -drive if=none,id=usb,format=raw,file=usb.img -device usb-storage,drive=usb");
  EXPECT_THAT(vm.console, testing::ContainsRegex("FS0:[^/]*/[^/]*/USB")) << "the USB volume should come first";
  EXPECT_THAT(vm.console, HasSubstr("result=0x0"));
  EXPECT_TRUE(vm.DiskFile("EFI/Quenra/krovale.bin") == LoadFile(vm.directory / "pemrox.efi"));
  EXPECT_THAT(vm.DiskFile("EFI/Quenra/krovale.bin", "usb.img"), IsEmpty());
  EXPECT_TRUE(vm.FlashHolds(image));
}

TEST_F(Qemu, AnEcOnlyRequestWritesNothingFromTheApplicationFile) {
  AddTool("", Noise(128 * kKiB, 3));
  Run({"load driver.efi", "frontend.efi +ec pemrox.efi?"});
  EXPECT_THAT(vm.console, HasSubstr("Error: An EC-only update cannot take a secure firmware image."));
  EXPECT_THAT(vm.console, HasSubstr("result=0x3"));
  for (const UINT8 function : {0x15, 0x1B, 0x20}) EXPECT_THAT(CallsOf(function), IsEmpty());
  EXPECT_TRUE(vm.FlashHolds(old));
}

TEST_F(Qemu, TheRealShellRunsTheMeScript) {
  vm.AddFile("new.fd", image);
  vm.AddFile("FwUpdLcl.efi", LoadFile(ProjectFile("build/efi/me_utility.efi")));
  vm.AddFile("bad.ini", ToBytes("[UpdateOEMME]\nMEFileName=me.bin\nCommand=-fail"));
  vm.AddFile("good.ini", ToBytes("[UpdateOEMME]\nMEFileName=me.bin\nCommand=-allow all"));
  Run({"load driver.efi", "frontend.efi bad.ini new.fd?", "frontend.efi good.ini new.fd?"});
  EXPECT_THAT(vm.console, testing::ContainsRegex("The ME is busy.*result=0x3.*result=0x0"));
  EXPECT_EQ(ToText(vm.DiskFile("me-ran.txt")), " -f me.bin -allow all");
  EXPECT_THAT(vm.DiskFile("error.log") + vm.DiskFile("FwUpdPMX.nsh"), IsEmpty());
  EXPECT_EQ(CallsOf(0x15).size(), kChangedBlocks);
  EXPECT_TRUE(vm.FlashHolds(image));
}

TEST_F(Qemu, AnMeCommandThatTheShellWouldExpandIsRefusedBeforeTheFirmwareHearsOfAFlash) {
  vm.AddFile("new.fd", image);
  vm.AddFile("FwUpdLcl.efi", LoadFile(ProjectFile("build/efi/me_utility.efi")));
  vm.AddFile("path.ini", ToBytes("[UpdateOEMME]\nMEFileName=me.bin\nCommand=-x %PATH%"));
  Run({"load driver.efi", "frontend.efi path.ini new.fd?"});
  EXPECT_THAT(vm.console, HasSubstr("Error: MEFileName and Command must not hold | < > % ^ or control characters."));
  EXPECT_THAT(vm.console, HasSubstr("result=0x3"));
  for (const UINT8 function : {0x1A, 0x41, 0x48, 0x4C, 0x15}) EXPECT_THAT(CallsOf(function), IsEmpty());
  EXPECT_THAT(vm.DiskFile("me-ran.txt") + vm.DiskFile("FwUpdPMX.nsh"), IsEmpty());
  EXPECT_TRUE(vm.FlashHolds(old));
}

TEST_F(Qemu, AReadBackKeepsTheOldBackupUntilTheNewOneIsWhole) {
  const Bytes backup = Noise(kVmFlashSize, 5);
  vm.AddFile("saved.fd", backup);
  vm.AddConfig("ulvis.cfg", config);
  // Room for less than a second copy of the flash.
  vm.AddFile("filler.bin", Bytes(vm.FreeBytes() - 4 * kMiB));
  Run({"load driver.efi", "frontend.efi -g saved.fd", "rm filler.bin", "cp saved.fd kept.fd", "frontend.efi -g saved.fd"});
  EXPECT_THAT(vm.console, testing::ContainsRegex("save to file \\(saved.fd\\) fail.*Read Progress: Completed"));
  EXPECT_TRUE(vm.DiskFile("kept.fd") == backup);
  EXPECT_TRUE(vm.DiskFile("saved.fd") == vm.Flash());
  EXPECT_THAT(vm.DiskFile("saved.fd.0.tmp"), IsEmpty());
}

TEST_F(Qemu, CommandsReadTheFlashShowTheMapsAndWriteExtraData) {
  vm.AddFile("data.bin", Noise(300, 4));
  Run({"load driver.efi", "frontend.efi edt4w:1A2B edtAs:Serial edt5f:data.bin?", "frontend.efi -g saved.fd", "frontend.efi -pr",
       "frontend.efi -pq"});
  EXPECT_THAT(vm.console, HasSubstr("result=0x0"));
  std::vector<Bytes> values;
  for (const auto& call : CallsOf(0x42)) values.push_back(call.request);
  EXPECT_THAT(values, testing::ElementsAre(Le16(0x1A2B), ToBytes("Serial"), Noise(300, 4)));
  EXPECT_TRUE(vm.DiskFile("saved.fd") == vm.Flash());
  EXPECT_THAT(vm.console, HasSubstr("  1            BIOS       400000      400000       1"));
  EXPECT_THAT(vm.console, HasSubstr("  2            Variable      ffc00000         40000"));
}

TEST_F(Qemu, EachStartOfAResidentDriverAsksThePolicyAgain) {
  config.common_flash_answers = 1;
  config.common_flash_message = 0x10;
  vm.AddFile("new.fd", image);
  vm.AddFile("policy.ini", ToBytes("[CommonFlash]\nErrorMsg10=Not this time"));
  Run({"load driver.efi", "frontend.efi policy.ini secure new.fd?", "frontend.efi policy.ini secure new.fd?"});
  EXPECT_THAT(vm.console, testing::ContainsRegex("result=0x0.*Not this time.*result=0x3"));
  EXPECT_EQ(CallsOf(0x44).size(), 2);
  EXPECT_EQ(CallsOf(0x15).size(), kChangedBlocks);
  EXPECT_TRUE(vm.FlashHolds(image));
}

TEST_F(Qemu, AReadBackOptionDiesWithItsFrontEnd) {
  vm.AddFile("new.fd", image);
  Run({"load driver.efi", "frontend.efi -g saved.fd", "frontend.efi new.fd?", "frontend.efi edt4w:1A2B?", "frontend.efi -pr",
       "frontend.efi -pq"});
  EXPECT_THAT(vm.console, testing::ContainsRegex("result=0x0.*result=0x0"));
  EXPECT_TRUE(vm.FlashHolds(image));
  const Bytes saved = vm.DiskFile("saved.fd");
  EXPECT_TRUE(Part(saved, 0, 4 * kMiB) == Part(old, 0, 4 * kMiB)) << "the backup no longer holds the old image";
  EXPECT_TRUE(vm.DiskFile("new.fd") == image);
  EXPECT_EQ(CallsOf(0x42).size(), 1);
  EXPECT_THAT(vm.console, HasSubstr("  1            BIOS       400000      400000       1"));
}

}  // namespace
