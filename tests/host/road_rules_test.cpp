// What each road refuses before it writes, what it hands the firmware, and what 16h carries after it.
#include "tests/host/test.h"

namespace {

using namespace std::string_literals;

const std::string kOverride = "[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\nAction=0\n";
const std::string kMeFile = "[UpdateOEMME]\nMEFileName=me.bin\n";

// The image as 1Bh handed it over, page by page.
Bytes Handed(const Rig& rig) {
  Bytes pages;
  for (const sim::LoggedCall& call : rig.CallsOf(0x1B)) pages = pages + call.request;
  return pages;
}

// Its version table names no model: the '$' in front of the name is gone.
Bytes WithoutModel(const Bytes& image) { return Patched(image, image.size() / 2 + 0x100 + 0x26, ToBytes(".")); }

void ExpectRefusedUnwritten(const Rig& rig, const std::string& said) {
  EXPECT_EQ(rig.Said(), said);
  EXPECT_TRUE(rig.Untouched());
  EXPECT_THAT(rig.CallsOf(0x15), IsEmpty());
}

TEST(Partial, StaysPartialOrIsRefusedBeforeTheFirmwareIsTold) {
  const char* whole = "Error: This platform installs whole images only: no partial update.\n";
  const Bytes image = Image(64 * kKiB, 2);
  const struct {
    const char* name;
    Arrange arrange;
    Change change;
    Bytes file;
    const char* sequence;
    const char* said;
  } cases[] = {
      {"capsule way", [](Rig& r) { r.config.has_capsule = true; }, Partial(0, kBlock, kBase), SecurePackage(image), "48 4C",
       whole},
      {"OEM secure way", [](Rig& r) { r.config.has_oem_secure = true; }, Partial(0, kBlock, kBase), image, "48 4C", whole},
      {"PFAT way", [](Rig& r) { r.config.has_pfat = true; }, Partial(0, kBlock, kBase), image, "48 4C 41", whole},
      // Asked once, as the sequence shows; that answer serves the way as well.
      {"an unsigned PFAT file", [](Rig&) {}, Partial(0, kBlock, kBase), Part(Pfat(image, 4 * kBlock), 0, image.size() + 0x40),
       "48 4C 41*6 1A:1,0", "Error: PFAT is not signed\n"},
      {"with the EC", [](Rig&) {}, [](auto& s) { Partial(0, kBlock, kBase)(s), s.UpdateEcWithBios = 1; }, image, "48 4C",
       "Error: A partial update cannot update the EC as well.\n"},
      {"an empty range at the file's end", [](Rig&) {}, Partial(64 * kKiB, 0, kBase), image, "48 4C",
       "Error: The update range is empty.\n"},
      {"blocks that do not reach the range",
       [](Rig& r) {
         r.config.blocks = {{kBlock, 15}};
       },
       Partial(15 * kBlock, kBlock, kBase + 15 * kBlock), image, "48 4C",
       "Error: The flash blocks do not add up to the flash size.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.arrange(rig);
    rig.Start();
    rig.Switch(c.change);
    EXPECT_FALSE(rig.Shell(c.file));
    EXPECT_EQ(rig.Sequence(), c.sequence);
    ExpectRefusedUnwritten(rig, c.said);
  }
  {
    // The signed file writes its range, and the firmware is asked about PFAT once as well.
    Rig rig;
    rig.Start();
    rig.Switch(Partial(0, kBlock, kBase));
    EXPECT_TRUE(rig.Shell(Pfat(image, 4 * kBlock)));
    EXPECT_THAT(rig.Sequence(), StartsWith("48 4C 41*6 1A:1,0 1F:3 14 15"));
    EXPECT_EQ(rig.Blocks(image), "W" + std::string(kNothingWritten.substr(1)));
  }

  const struct {
    const char* name;
    const char* ini;
    Change change;
    const char* said;
  } secure[] = {
      {"an empty range", "", Partial(0, 0, kBase), "Error: The update range is empty.\n"},
      {"with the EC", "", [](auto& s) { Partial(0, kBlock, kBase)(s), s.UpdateEcWithBiosAndPercentage = 1; },
       "Error: A partial update cannot update the EC as well.\n"},
      {"outside a region image", "[Region]\nBIOS=1", Partial(0, kBlock, kBase + 8 * kBlock),
       "Error: The update range is not inside the image.\n"},
      {"past the flash's end", "", Partial(0, 2 * kBlock, kBase + 15 * kBlock),
       "Error: The update range is not inside the flash.\n"},
      {"on a block outside the selected region", "[Region]\nBIOS=1", Partial(8 * kBlock, kBlock, kBase + 2 * kBlock),
       "Error: The update range touches a protected block.\n"},
  };
  for (const auto& c : secure) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.Start(c.ini);
    rig.Switch(c.change);
    EXPECT_FALSE(rig.Secure(*c.ini != 0 ? Part(rig.image, 8 * kBlock, 8 * kBlock) : rig.image));
    EXPECT_THAT(rig.Sequence(), Not(HasSubstr("1B")));
    ExpectRefusedUnwritten(rig, c.said);
  }
}

TEST(Partial, HandsOverOnlyThisRangeAtItsAddressAndClosesAsPartial) {
  {
    // The shell road, after an update that left its whole image in the buffer.
    Rig rig;
    rig.Start();
    ASSERT_TRUE(rig.Secure(rig.image));
    rig.flash = rig.old;
    ASSERT_TRUE(rig.Init());
    rig.Settings("");
    rig.Forget();
    const Bytes file = Noise(4 * kBlock, 7);
    rig.Switch([](auto& s) { Partial(kBlock, 2 * kBlock, kBase + 4 * kBlock)(s), s.CheckModelName = 0; });
    ASSERT_TRUE(rig.Shell(file));
    const Bytes range = Part(file, kBlock, 2 * kBlock);
    EXPECT_TRUE(Handed(rig) == Patched(Bytes(64 * kKiB), 4 * kBlock, range));
    EXPECT_EQ(rig.Blocks(Patched(rig.old, 4 * kBlock, range)), "....WW..........");
    EXPECT_EQ(rig.Finish(), "202");
  }
  // The secure road: the range is taken from the image, and goes where the address says.
  Rig secure;
  secure.Start();
  secure.Switch(Partial(0, 2 * kBlock, kBase + 4 * kBlock));
  ASSERT_TRUE(secure.Secure(secure.image));
  const Bytes head = Part(secure.image, 0, 2 * kBlock);
  EXPECT_TRUE(Handed(secure) == Patched(secure.image, 4 * kBlock, head));
  EXPECT_EQ(secure.Blocks(Patched(secure.old, 4 * kBlock, head)), "....WW..........");
  EXPECT_EQ(secure.Finish(), "202");
}

TEST(FinishAction, NothingButAGoodRoadLetsTheOverrideOrTheFirmwareRebootTheMachine) {
  const struct {
    const char* name;
    std::function<bool(Rig&)> run;
    const char* sent;
  } cases[] = {
      {"a good road", [](Rig& r) { return r.Launch(kOverride) == EFI_SUCCESS; }, "201"},
      {"a secure image that the tool writes itself",
       [](Rig& r) {
         r.Start();
         return r.Shell(SecurePackage(r.image));
       },
       "201"},
      {"a refused road",
       [](Rig& r) {
         r.Start(kOverride);
         r.Switch([](auto& s) { s.UpdateEc = 1; });
         return r.Secure(r.image);
       },
       "000"},
      {"a failed EC after the secure road's write",
       [](Rig& r) {
         r.config.faults = {{0x20}};
         return r.Launch(kOverride, Bytes(64 * kKiB)) == EFI_SUCCESS;
       },
       "000"},
      {"a failed EC after the firmware installed the image and asked for a shutdown",
       [](Rig& r) {
         r.config.has_oem_secure = true;
         r.config.oem_verdict = 1;
         r.config.secure_action = 2;
         r.config.faults = {{0x20}};
         r.Start();
         return r.Shell(SecurePackage(r.image, Bytes(64 * kKiB)));
       },
       "000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    EXPECT_EQ(c.run(rig), *c.sent != '0');
    EXPECT_EQ(rig.Finish(), c.sent);
  }

  // Dovrin hears of the write before the EC's turn: the action is 0 then, whatever the override says.
  Rig rig;
  rig.config.maker = 0x6A14;
  ASSERT_EQ(rig.Launch(kOverride, Bytes(64 * kKiB)), EFI_SUCCESS);
  EXPECT_THAT(rig.Sequence(), EndsWith("1A:2,1 16 1F:4 20 1F:0 16"));
  EXPECT_EQ(rig.CallsOf(0x16).at(0).Cl(), 0);
  EXPECT_EQ(rig.CallsOf(0x16).at(1).Cl(), 2);
}

TEST(Policy, TheSettingsDemandAnAnswerAboutThisImage) {
  const struct {
    const char* name;
    std::string ini;
    Arrange arrange;
    const char* said;
  } refused[] = {
      {"no attempt", "[Others]\nSMIErrorRetry=0", [](Rig&) {},
       "Error: The common-flash policy was not asked: SMIErrorRetry is 0.\n"},
      {"no page", "", [](Rig& r) { r.memory.low_pages_gone = true; },
       "Error: No memory below 16 MiB to ask the common-flash policy.\n"},
      {"no identity", "", [](Rig& r) { r.image = WithoutModel(r.image); },
       "Error: The new image's model and version cannot be read for 44h.\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.Start("[CommonFlash]\n" + c.ini);
    c.arrange(rig);
    EXPECT_FALSE(rig.Secure(rig.image));
    EXPECT_EQ(rig.Sequence(), "");
    ExpectRefusedUnwritten(rig, c.said);
  }

  // A firmware without 44h lets the update go on. The policy is asked about the image of this road, not
  // about one that the front end showed before.
  Rig rig;
  rig.config.faults = {{0x44, 0xEF}};
  rig.Start("[CommonFlash]");
  const Bytes other = Image(64 * kKiB, 5, "9.99", "Other");
  NEW_IMAGE_INFO info;
  rig.driver->GetImagePlatformInfo(other.data(), other.size(), &info);
  ASSERT_TRUE(rig.Secure(rig.image));
  EXPECT_THAT(rig.Sequence(), StartsWith("44*5 1B"));
  const std::string page = ToText(rig.CallsOf(0x44).at(0).request);
  EXPECT_THAT(page, HasSubstr("\5"
                              "2.00\377\6Kestrel\377\7Kestrel\377"s));
  EXPECT_EQ(rig.Blocks(), kWholeUpdate);

  // A road whose image has no identity leaves none of the shown one for a later question.
  rig.Start();
  rig.driver->GetImagePlatformInfo(other.data(), other.size(), &info);
  rig.Secure(WithoutModel(rig.image));
  rig.Settings("[CommonFlash]");
  rig.config.faults = {};
  rig.Forget();
  ASSERT_TRUE(rig.driver->ProtoInitialSmi());
  ASSERT_EQ(rig.Sequence(), "44");
  EXPECT_THAT(ToText(rig.calls[0].request), HasSubstr("\5\377\6Kestrel\377\7\377"s));
}

TEST(Model, TheFirmwareJudgesUnlessTheToolDoesAndTheNameIsThisImagesAlone) {
  const struct {
    UINT8 check;
    bool without_model;
    bool hands_over;
    const char* said;
  } cases[] = {
      {0, false, true, ""},
      {1, false, false, ""},
      {2, false, true, ""},
      {1, true, false, "Model name not match.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << +c.check << (c.without_model ? " without a model" : ""));
    Rig rig;
    rig.Start();
    // A front end showed an image of the right model first.
    rig.Call<bool>(u"SetKolvInfo_FD", rig.image.data(), static_cast<UINT32>(rig.image.size()));
    rig.Switch([&](auto& s) { s.CheckModelName = c.check; });
    const bool passes = *c.said == 0;
    EXPECT_EQ(rig.Shell(c.without_model ? WithoutModel(rig.image) : rig.image), passes);
    EXPECT_EQ(!rig.CallsOf(0x1B).empty(), c.hands_over);
    if (!passes) {
      EXPECT_EQ(rig.Said(), c.said);
    }
    EXPECT_EQ(rig.Blocks(), passes ? kWholeUpdate : kNothingWritten);
  }
}

bool g_MeRan;

TEST(RefusalOrder, EverythingThatNeedsNoWriteComesBeforeTheMeUtility) {
  const Bytes image = Image(64 * kKiB, 2);
  const Bytes pfat = Pfat(image, 4 * kBlock);
  const struct {
    const char* name;
    Arrange arrange;
    Bytes file;
    const char* said;
    bool me_runs;
    Change change = {};
    bool succeeds = false;
    std::string_view blocks = kNothingWritten;
    UINTN capsule_calls = 1;  // The probe is the first.
  } cases[] = {
      {"a plain image for PFAT", [](Rig& r) { r.config.has_pfat = true; }, image,
       "Error : It only supports to flash signed PFAT image on current platform.\n"
       "The image to be updated is not a PFAT image.\n",
       false},
      {"an invalid PFAT image", [](Rig& r) { r.config.has_pfat = true; }, Patched(pfat, 5, {static_cast<UINT8>(pfat[5] + 1)}),
       "Error : PFAT image NOT valid.\n", false},
      {"a partial range on a protected block", [](Rig&) {}, image, "Error: The update range touches a protected block.\n", false,
       Partial(0, kBlock, kBase + 9 * kBlock)},
      {"a capsule without its volume",
       [](Rig& r) {
         r.config.has_capsule = true;
         r.disks.volumes[0].bus = 0x17;
       },
       SecurePackage(image), "Error: There is no SATA or USB volume for the capsule file.\n", false},
      {"a capsule that cannot be stored",
       [](Rig& r) {
         r.config.has_capsule = true;
         r.File("efi\\quenra\\krovale.bin") = {};
         r.disks.volumes[0].undeletable.insert("\\efi\\quenra\\krovale.bin");
       },
       SecurePackage(image),
       "\n\n\n\nError: The capsule file could not be stored.\n",
       true,
       {},
       false,
       kWholeUpdate,
       2},
      {"a plain image", [](Rig&) {}, image, "\n\n\n\n", true, {}, true, kWholeUpdate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.File("fwupdlcl.efi") = ToBytes("utility");
    c.arrange(rig);
    rig.Start(kMeFile + "[SecureUpdate]\nviaESP=1");
    rig.Switch(c.change);
    g_MeRan = false;
    rig.driver->SetShellExecuteCallback([](const CHAR16*) { g_MeRan = true; });
    EXPECT_EQ(rig.Shell(c.file), c.succeeds);
    EXPECT_EQ(g_MeRan, c.me_runs);
    if (c.succeeds) {
      EXPECT_THAT(rig.Said(), StartsWith(c.said));
    } else {
      EXPECT_EQ(rig.Said(), c.said);
    }
    EXPECT_EQ(rig.Blocks(image), c.blocks);
    if (c.blocks == kNothingWritten) {
      EXPECT_THAT(rig.CallsOf(0x15), IsEmpty());
    }
    EXPECT_EQ(rig.CallsOf(0x48).size(), c.capsule_calls);
    // Once the utility may have rewritten the ME, a failure lets nothing reboot, whatever a front end asks.
    rig.Call(u"SetStatus_16h", UINT8{0xEF}, UINT8{2}, UINT8{1});
    EXPECT_EQ(rig.Finish(), c.succeeds || !c.me_runs ? "201" : "000");
  }
}

TEST(ExternalMe, TheSecureRoadRefusesWhateverIsSelected) {
  const char* said = "Error: This update cannot run the ME update that [UpdateOEMME] asks for.\n";
  for (const std::string selection : {"", "[Region]\nME=1", "[Region]\nGbE=1", "[Region]\nME=1\nGbE=1"}) {
    SCOPED_TRACE(selection);
    Rig rig;
    rig.Start(kMeFile + selection);
    EXPECT_FALSE(rig.Secure(rig.image));
    EXPECT_EQ(rig.Sequence(), "");
    ExpectRefusedUnwritten(rig, said);
  }
  // A front end may ask for it through the switch record alone, and the settings' file name asks for it
  // whatever the record says.
  for (const auto& [ini, switched] : {std::pair{"", 1}, {kMeFile.c_str(), 0}}) {
    Rig rig;
    rig.Start(ini);
    rig.Switch([switched](auto& s) { s.UpdateOemMe = switched; });
    EXPECT_FALSE(rig.Secure(rig.image));
    ExpectRefusedUnwritten(rig, said);
  }
}

TEST(Probes, AProbeThatCouldNotBeMadeIsNoAnswer) {
  const struct {
    const char* name;
    Arrange arrange;
    Bytes file;
    const char* sequence;
    const char* said;
  } cases[] = {
      {"48h on a capsule platform",
       [](Rig& r) {
         r.config.has_capsule = true;
         r.memory.low_pages_gone = true;
       },
       SecurePackage(Image(64 * kKiB, 2)), "", "Error: No memory below 16 MiB to ask for the secure capsule update.\n"},
      {"4Ch on an OEM secure platform",
       [](Rig& r) {
         r.config.has_oem_secure = true;
         r.after_answer = [&r](UINT8 function, sim::Registers&) { r.memory.low_pages_gone |= function == 0x48; };
       },
       Image(64 * kKiB, 2), "48", "Error: No memory below 16 MiB to ask for the OEM secure flash.\n"},
      // The block for the PFAT query is the first allocation after the write notice.
      {"41h on a PFAT platform",
       [](Rig& r) {
         r.config.has_pfat = true;
         r.after_answer = [&r](UINT8 function, sim::Registers&) {
           if (function == 0x1A) r.memory.allocations.failing = r.memory.allocations.seen;
         };
       },
       Image(64 * kKiB, 2), "48 4C 1A:1,0", "Error: The firmware could not be asked whether it takes PFAT updates.\n"},
      {"41h for a partial update",
       [](Rig& r) {
         r.Switch(Partial(0, kBlock, kBase));
         r.after_answer = [&r](UINT8 function, sim::Registers&) {
           if (function == 0x4C) r.memory.allocations.failing = r.memory.allocations.seen;
         };
       },
       Image(64 * kKiB, 2), "48 4C", "Error: The firmware could not be asked whether it takes PFAT updates.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.Start();
    c.arrange(rig);
    EXPECT_FALSE(rig.Shell(c.file));
    EXPECT_EQ(rig.Sequence(), c.sequence);
    ExpectRefusedUnwritten(rig, c.said);
  }
}

}  // namespace
