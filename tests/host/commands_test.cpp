#include "tests/host/test.h"

namespace {

bool Query(Rig& rig) { return rig.Call<bool>(u"FuncCommand_query", u"saved.fd"); }
bool Queue(Rig& rig, std::u16string argument) { return rig.Call<bool>(u"SetCommand_Edt", argument.data()); }

TEST(Usage, IsFilteredAndPaged) {
  const struct {
    std::optional<sim::List<UINT8, 16>> filter;
    int entries;
    const char* after_prompt;
  } cases[] = {
      {std::nullopt, 38, "-FL "},
      {sim::List<UINT8, 16>{}, 38, "-FL "},
      {sim::List<UINT8, 16>{255, 255, 255, 255, 255, 255, 255, 255}, 32, "-FT:"},
      {sim::List<UINT8, 16>{0x03}, 2, nullptr},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.config.has_filter = c.filter.has_value();
    rig.config.filter = c.filter.value_or(rig.config.filter);
    rig.Start();
    rig.console.keys = {u' '};
    rig.Call(u"DisplayUsage");
    const std::string said = rig.Said();
    int entries = 0;
    for (UINTN at = 0; (at = said.find("\n        -", at)) != said.npos; ++at) ++entries;
    EXPECT_EQ(entries, c.entries);
    if (c.after_prompt != nullptr) {
      EXPECT_THAT(said, HasSubstr(std::string("\n Press a key to continue\n        ") + c.after_prompt));
    } else {
      EXPECT_EQ(said, "\n        -ALL              Flash all.\n        -B                Flash PEI volume.\n");
    }
  }
}

TEST(Query, RunsTheFirstCommandThatWasGiven) {
  Rig rig;
  rig.Start();
  EXPECT_FALSE(Query(rig));
  EXPECT_THAT(rig.Said(), StartsWith("\n\n                Quenra PEMROX (PMX) Version 1.2y\n"));
  Queue(rig, u"edt4w:1");
  EXPECT_FALSE(rig.Call<bool>(u"GetStatus_cmdg"));
  rig.Call(u"SetCommand_g");
  EXPECT_TRUE(rig.Call<bool>(u"GetStatus_cmdg"));
  rig.Call(u"SetCommand_pr");
  EXPECT_TRUE(Query(rig));
  EXPECT_THAT(rig.Said(), EndsWith("          2              ME         4000        4000       1\n"
                                   "          1            BIOS         8000        8000       1\n"));
  rig.Call(u"SetCommand_pq");
  EXPECT_TRUE(Query(rig));
  EXPECT_THAT(rig.Said(), EndsWith("          2            Variable      ffff9000          2000\n"
                                   "         22        Factory copy      ffffb000          1000\n"));
  EXPECT_EQ(rig.Sequence(), "17");
}

TEST(Query, TheRegionMapNeedsNoImageBufferToFailCleanly) {
  Rig rig;
  rig.Start();
  ASSERT_TRUE(rig.Shell(rig.image));
  rig.Forget();
  rig.Call(u"SetCommand_pr");
  EXPECT_TRUE(Query(rig));
  EXPECT_THAT(rig.Said(), EndsWith("Size  Access\n"));
  EXPECT_EQ(rig.Sequence(), "");
}

TEST(ReadBack, ReplacesTheFileWithTheWholeFlash) {
  // Large enough for a percentage in 32 bits to go wrong.
  Rig rig(SmallFlash(3 * kMiB));
  rig.config.faults = {{0x14, 0x2A, 1, 4, Fault::kRelabel}};
  rig.Start();
  rig.File("saved.fd").resize(49 * kMiB);
  // The user's files, where the new content would be written first; the last temporary name is free.
  for (int i = 0; i < 15; ++i) rig.File("saved.fd." + std::to_string(i) + ".tmp") = ToBytes("mine");
  const UINTN files = rig.disks.volumes[0].files.size();
  rig.Call(u"SetCommand_g");
  EXPECT_TRUE(Query(rig));
  EXPECT_TRUE(rig.File("saved.fd") == rig.flash);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ToText(rig.File("saved.fd." + std::to_string(i) + ".tmp")), "mine");
  EXPECT_EQ(rig.disks.volumes[0].files.size(), files);
  EXPECT_EQ(rig.Sequence(), "1F:2 14*16");
  EXPECT_THAT(rig.Said(), EndsWith("Read Progress: 100% \n" + Blanks(27) +
                                   "Read Progress: Completed\n\n\n\n\n"
                                   "Warning! \nME is locked. The ME region of the saved file is invalid.\n"));
}

TEST(ReadBack, AFailureKeepsTheOldBackupAndStillCountsAsACommand) {
  const std::tuple<Arrange, const char*, const char*> cases[] = {
      {[](Rig& r) {
         r.config.faults = {{0x14, 1, sim::kAlways, 2}};
       },
       "1F:2 14*8", "Error: command -g fail. (Ulvis fail)\n"},
      {[](Rig& r) {
         r.config.blocks = {{kBlock, 17}};
       },
       "", "(Block table does not fit the flash)\n"},
      {[](Rig& r) {
         r.config.blocks = {{kBlock, 15}};
       },
       "", "(Block table does not fit the flash)\n"},
      {[](Rig& r) { r.disks.volumes[0].undeletable = {"\\saved.fd"}; }, "1F:2 14*16", "save to file (saved.fd) fail\n"},
      // Room for the new file only once the old one is gone.
      {[](Rig& r) { r.disks.volumes[0].capacity = r.flash.size() + 4; }, "1F:2 14*16", "save to file (saved.fd) fail\n"},
      {[](Rig& r) {
         for (int i = 0; i < 16; ++i) r.File("saved.fd." + std::to_string(i) + ".tmp");
       },
       "1F:2 14*16",
       "Read Progress: 100% Error: No name is free: delete \\saved.fd.0.tmp to .15.tmp.\n"
       "Error: command -g fail.\nsave to file (saved.fd) fail\n"},
      // A volume that dies after the read: its names are not taken, so none is named for deletion.
      {[](Rig& r) { r.after_answer = [&r](UINT8, sim::Registers&) { r.disks.powerless = true; }; }, "1F:2 14*16",
       "Read Progress: 100% Error: command -g fail.\nsave to file (saved.fd) fail\n"},
  };
  for (const auto& [arrange, sequence, said] : cases) {
    SCOPED_TRACE(said);
    Rig rig;
    arrange(rig);
    rig.Start();
    rig.File("saved.fd") = ToBytes("older");
    const auto files = rig.disks.volumes[0].files;
    rig.Call(u"SetCommand_g");
    EXPECT_TRUE(Query(rig));
    EXPECT_EQ(rig.Sequence(), sequence);
    EXPECT_THAT(rig.Said(), EndsWith(said));
    EXPECT_TRUE(rig.disks.volumes[0].files == files);
  }
}

TEST(ReadBack, ANewFileThatCannotTakeTheOldNameIsKeptAndNamed) {
  Rig rig;
  rig.disks.volumes[0].renames = false;
  rig.Start();
  rig.File("saved.fd") = ToBytes("older");
  rig.Call(u"SetCommand_g");
  EXPECT_TRUE(Query(rig));
  EXPECT_THAT(rig.Said(), EndsWith("Read Progress: 100% Error: the new content of saved.fd is kept in saved.fd.0.tmp\n"
                                   "Error: command -g fail.\nsave to file (saved.fd) fail\n"));
  EXPECT_FALSE(rig.HasFile("saved.fd"));
  EXPECT_TRUE(rig.File("saved.fd.0.tmp") == rig.flash);
}

TEST(Edt, EachValueArrivesByteForByte) {
  const std::tuple<const CHAR16*, UINT8, Bytes> cases[] = {
      {u"edt4w:1a2B", 4, {0x2B, 0x1A}},
      {u"EDTADW:0012ABCD", 10, {0xCD, 0xAB, 0x12, 0}},
      {u"edtcdw:10", 12, {0x10, 0, 0, 0}},
      {u"edt9S:Te:xt", 9, ToBytes("Te:xt")},
      {u"edt6s:\u00FFt\u00E9", 6, {0xFF, 't', 0xE9}},
      {u"edt5f:data.bin", 5, Noise(5000, 1)},
  };
  Rig rig;
  rig.Start();
  rig.File("data.bin") = Noise(5000, 1);
  EXPECT_FALSE(rig.Call<bool>(u"GetEnableStatus_Edt"));
  for (const auto& c : cases) EXPECT_TRUE(Queue(rig, std::get<0>(c)));
  EXPECT_TRUE(rig.Call<bool>(u"GetEnableStatus_Edt"));
  EXPECT_TRUE(Query(rig));
  ASSERT_EQ(rig.calls.size(), 2 * std::size(cases));
  const sim::LoggedCall* call = rig.calls.data();
  for (const auto& [argument, type, value] : cases) {
    EXPECT_EQ(call++->request[8], type);
    EXPECT_EQ(call->rcx, 0);
    EXPECT_EQ(call++->request, value);
  }
}

TEST(Edt, RefusesWhatItCannotQueueAndStopsAtWhatItCannotWrite) {
  const std::pair<std::u16string, const char*> refused[] = {
      {u"edt4w", ""},
      {u"edt3w:1", "Warning - Type code error. (0x4-0xC)\n"},
      {u"edtdw:1", "Warning - Type code error. (0x4-0xC)\n"},
      {u"edt4x:1", "Warning - Format code error.\n"},
      {u"edt4s:" + std::u16string(122, 'x'), "Warning - Command is longer than 127 characters.\n"},
      // A value that is not what its format says would reach the firmware as other bytes.
      {u"edt9s:\u20AC", "Warning - Text holds a character above 0xFF.\n"},
      {u"edt9s:\u0100", "Warning - Text holds a character above 0xFF.\n"},
      {u"edt4w:", "Warning - Value is not a hex number of 1 to 4 digits.\n"},
      {u"edt4w:12345", "Warning - Value is not a hex number of 1 to 4 digits.\n"},
      {u"edt8W:G", "Warning - Value is not a hex number of 1 to 4 digits.\n"},
      {u"edt7dw:-1", "Warning - Value is not a hex number of 1 to 8 digits.\n"},
      {u"edtcdw:0x10", "Warning - Value is not a hex number of 1 to 8 digits.\n"},
      {u"edt4dw:123456789", "Warning - Value is not a hex number of 1 to 8 digits.\n"},
  };
  Rig rig;
  rig.Start();
  for (const auto& [argument, said] : refused) {
    rig.Forget();
    EXPECT_FALSE(Queue(rig, argument));
    EXPECT_EQ(rig.Said(), said);
  }
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(Queue(rig, i == 2 ? u"edt4f:absent" : u"edt4s:" + std::u16string(121, 'x')));
  EXPECT_FALSE(Queue(rig, u"edt4w:1"));
  EXPECT_FALSE(Query(rig));
  EXPECT_EQ(rig.Sequence(), "41 42 41 42");
  EXPECT_THAT(rig.Said(), EndsWith("\rLoad file (absent) fail.\n"));
}

}  // namespace
