// The built, optimised application file, and the packer that fills it.
#include "tests/host/test.h"
#include "tests/support/files.h"

namespace {

int Occurrences(ByteView file, ByteView pattern) {
  int count = 0;
  for (; const auto at = FindSignature(file, pattern); ++count) file = file.subspan(*at + 1);
  return count;
}

// The default payload is packed anew, because a real firmware image has signatures of its own.
Bytes Pack(const std::filesystem::path& directory, const std::string& arguments, std::string* error = nullptr) {
  const std::string root = ProjectFile("").string();
  const int exit_code =
      RunIn(directory, "'" + root + "build/release/pack' '" + root + "build/blank.efi' out.efi 'INI_IMG=" + root +
                           "payload/platform.ini' " + arguments + " 2>error.txt");
  EXPECT_EQ(exit_code != 0, error != nullptr);
  if (error != nullptr) *error = ToText(LoadFile(directory / "error.txt"));
  return LoadFile(directory / "out.efi");
}

TEST(ApplicationFile, HoldsEachSignatureOnlyWhereItMarksSomething) {
  const Bytes file = Pack(FreshDirectory("test/signatures"), "");
  for (const char* once : {"$_VELPAK_DRV_IMG", "$_VELPAK_BIOSIMG", "$_VELPAK_INI_IMG", "$_VELPAK_EC_IMG_", "$_VELPAK_BIOSCER",
                           "$_VELPAK_BIOSCR2", "Q#EFI#DRV_", "Q#EFI#DRV_1.2d", "$TVM"}) {
    EXPECT_EQ(Occurrences(file, ViewOf(once)), 1) << once;
  }
  EXPECT_EQ(Occurrences(file, ViewOf("$_VELPAK")), 6);
  EXPECT_EQ(Occurrences(file, SecureImageMarker()), 1);
  for (const char* never :
       {"$KOLV", "$ROM_P", "$INI_PAC", "$EXT_", "$PFAT", "$CMDFILT", "$ULVIS", "$CHKCND", "$KVB", "$BIS", "$VSS", "pTA$"}) {
    EXPECT_EQ(Occurrences(file, ViewOf(never)), 0) << never;
  }
}

void ExpectSoundImage(ByteView file, UINT16 subsystem) {
  const UINTN pe = *Read<UINT32>(file, 0x3C);
  EXPECT_EQ(Read<UINT16>(file, pe + 4), 0x8664);
  EXPECT_EQ(Read<UINT32>(file, pe + 8), 0) << "a time stamp would make two builds differ";
  EXPECT_EQ(Read<UINT16>(file, pe + 24), 0x20B);
  EXPECT_EQ(Read<UINT16>(file, pe + 24 + 68), subsystem);
  const UINTN container = *FindSignature(file, ViewOf("$_VELPAK_"));
  EXPECT_EQ(container % 16, 0);
  for (UINTN i = 0; i < Read<UINT16>(file, pe + 6); ++i) {
    const ByteView section = file.subspan(pe + 24 + *Read<UINT16>(file, pe + 20) + 40 * i, 40);
    EXPECT_NE(*Read<UINT32>(section, 36) & 0xA0000000, 0xA0000000) << "writable and executable";
    const UINT32 file_offset = *Read<UINT32>(section, 20);
    const bool holds_container = container - file_offset < *Read<UINT32>(section, 16);
    EXPECT_TRUE(!holds_container || Read<UINT32>(section, 12) == file_offset) << "the launcher restores by file offset";
  }
}

TEST(ApplicationFile, IsAnEfiApplicationThatCarriesADriver) {
  const Bytes file = Pack(FreshDirectory("test/application"), "");
  ASSERT_FALSE(file.empty());
  ExpectSoundImage(file, 10);
  ExpectSoundImage(ByteView(file).subspan(*FindSignature(file, ViewOf("$_VELPAK_DRV_IMG")) + 0x18), 11);
}

TEST(ApplicationFile, IsItselfAnInputOfTheShellRoad) {
  Rig rig;
  const auto directory = FreshDirectory("test/own-input");
  const Bytes ec = Noise(64 * kKiB, 3);
  StoreFile(directory / "bios", rig.image);
  StoreFile(directory / "ec", ec);
  rig.Start();
  EXPECT_TRUE(rig.Shell(Pack(directory, "BIOSIMG=bios EC_IMG_=ec")));
  EXPECT_EQ(rig.Blocks(), kWholeUpdate);
  EXPECT_TRUE(EcReceived(rig) == ec);
}

TEST(Packer, RefusesWithOneLineAndLeavesNothing) {
  const auto directory = FreshDirectory("test/packer");
  const std::string ends = "; the driver reads 8-bit text with LF or CR LF line ends\n";
  const Bytes region = ToBytes("[Region]\r\nBIOS=1\r\n");
  Bytes utf16;
  for (const UINT8 c : region) utf16 = utf16 + Bytes{c, 0};
  const struct {
    const char* name;
    Bytes content;
    std::string arguments, error;
  } cases[] = {
      {"large", Bytes(kMiB + 1), "EC_IMG_=large",
       "pack: large: 1048577 bytes are too many (the capacity of EC_IMG_ is 1048576 bytes)\n"},
      {"", {}, "BIOSIMG=absent", "pack: absent: No such file or directory (the capacity of BIOSIMG is 8388608 bytes)\n"},
      {"bom.ini", Bytes{0xFF, 0xFE} + utf16, "INI_IMG=bom.ini",
       "pack: bom.ini: the settings text holds a UTF-16 byte-order mark at offset 0" + ends},
      {"utf16.ini", utf16, "INI_IMG=utf16.ini",
       "pack: utf16.ini: the settings text holds a NUL, as UTF-16 text does, at offset 1" + ends},
      {"nul.ini", ToBytes("[Region]\nBIOS=1\n") + Bytes{0} + ToBytes(";\n"), "INI_IMG=nul.ini",
       "pack: nul.ini: the settings text holds a NUL, as UTF-16 text does, at offset 16" + ends},
      {"cr.ini", ToBytes("[Region]\rBIOS=1\r"), "INI_IMG=cr.ini",
       "pack: cr.ini: the settings text holds a CR without a LF at offset 8" + ends},
      {"comment-cr.ini", ToBytes("[Region]\r\n;BIOS only\rBIOS=1\r\n"), "INI_IMG=comment-cr.ini",
       "pack: comment-cr.ini: the settings text holds a CR without a LF at offset 20" + ends},
      // The driver takes the first occurrence of a signature for its container.
      {"comment.ini", ToBytes("; not $_VELPAK_EC_IMG_\r\n[Region]\r\nBIOS=1\r\n"), "INI_IMG=comment.ini",
       "pack: out.efi: $_VELPAK_EC_IMG_ occurs 2 times, and the driver reads the first\n"},
      {"copy", Noise(64 * kKiB, 1) + ToBytes("$_VELPAK_DRV_IMG$_VELPAK_BIOSCER"), "BIOSIMG=copy",
       "pack: out.efi: $_VELPAK_DRV_IMG occurs 2 times, and the driver reads the first\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    if (*c.name != 0) StoreFile(directory / c.name, c.content);
    std::string error;
    EXPECT_THAT(Pack(directory, c.arguments, &error), IsEmpty());
    EXPECT_EQ(error, c.error);
  }
  // What the driver reads is packed as it stands.
  for (const Bytes& text :
       {region + Bytes(3, 0), ToBytes("; caf\xE9\n[Region]\nBIOS=1"), ToBytes(";made by hand\rplain words\n") + region}) {
    const auto accepted = FreshDirectory("test/packer-accepts");
    StoreFile(accepted / "platform.ini", text);
    const Bytes file = Pack(accepted, "INI_IMG=platform.ini");
    const UINTN at = FindSignature(file, ViewOf("$_VELPAK_INI_IMG")).value_or(0);
    EXPECT_EQ(Read<UINT32>(file, at + 0x14), text.size());
    EXPECT_EQ(Part(file, at + 0x18, text.size()), text);
  }
}

TEST(Packer, WarnsOfWhatTheToolIgnoresOrRefusesAndPacksItAllTheSame) {
  const std::string ini = "pack: warning: platform.ini: ";
  const Bytes noise = Noise(64 * kKiB, 1);
  const struct {
    std::string text;
    Bytes firmware;
    std::string warnings;
  } cases[] = {
      {"[Region]\nBIOS=1\n", {}, ""},
      {"\xEF\xBB\xBF[Region]\nBIOS=1\n", {}, ""},
      {ToText(LoadFile(ProjectFile("payload/platform.ini"))), {}, ""},
      {"[Regoin]\nBIOS=1\n", {}, ini + "line 1: the tool knows no section [Regoin], and ignores its lines\n"},
      {"[Region\nBIOS=1\n", {}, ini + "line 1: the tool knows no section [Region, and ignores its lines\n"},
      {"[Region]\r\nBOIS=1\r\n", {}, ini + "line 2: [Region] has no key BOIS, and the tool ignores it\n"},
      {"[Region]\nFlag=1\n", {}, ini + "line 2: [Region] has no key Flag, and the tool ignores it\n"},
      {"BIOS=1\n[Region]\n", {}, ini + "line 1: BIOS stands before any section, and the tool ignores it\n"},
      {";[Region]\n\n[region] ; as typed\n\t bios = 01 \r\nME=0\nGbE=\nDESC=1=2\n", {}, ""},
      {"[Region]\nBIOS=yes\n", {}, ini + "line 2: BIOS takes 0 or 1, not yes\n"},
      {"[Region]\nBIOS= =2\n[ForceFlash]\nType#0A=2\n",
       {},
       ini + "line 2: BIOS takes 0 or 1, not 2\n" + ini + "line 4: Type#0A takes 0 or 1, not 2\n"},
      {"[Region]\nBIOS=2\nME=\t1\n", {}, ini + "line 2: BIOS takes 0 or 1, not 2\n" + ini + "line 3: ME takes 0 or 1, not \t1\n"},
      {"[Log_file]\nLevel=40\nFileName=a=b\n", {}, ""},
      {"[Log_file]\nLevel=high\nFlag=0x1\n",
       {},
       ini + "line 2: Level takes a decimal number, not high\n" + ini + "line 3: Flag takes a decimal number, not 0x1\n"},
      {"[ForceFlash]\nType#0A=1\n[CommonFlash]\nErrorMsg13=x\n[MessageStringTable]\nany=thing\n", {}, ""},
      {"[ForceFlash]\nType#ff=1\n[CommonFlash]\nErrorMsg14=x\n",
       {},
       ini + "line 2: [ForceFlash] has no key Type#ff, and the tool ignores it\n" + ini +
           "line 4: [CommonFlash] has no key ErrorMsg14, and the tool ignores it\n"},
      {"", Patched(noise, 0x100, ToBytes("$KOLV")), ""},
      {"", noise, "pack: warning: bios: the firmware image has no version table ($KOLV), so the tool will refuse it\n"},
      {"", Patched(noise, 0x100, ToBytes("#KOLV")),
       "pack: warning: bios: the firmware image has no version table ($KOLV), so the tool will refuse it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto directory = FreshDirectory("test/packer-warns");
    StoreFile(directory / "platform.ini", ToBytes(c.text));
    StoreFile(directory / "bios", c.firmware);
    const Bytes file = Pack(directory, "INI_IMG=platform.ini BIOSIMG=bios");
    EXPECT_EQ(ToText(LoadFile(directory / "error.txt")), c.warnings);
    const UINTN at = FindSignature(file, ViewOf("$_VELPAK_INI_IMG")).value_or(0);
    EXPECT_EQ(Part(file, at + 0x18, c.text.size()), ToBytes(c.text));
  }
}

// A size limit stops the write part of the way, as a full disk does.
TEST(Packer, LeavesNoOutputWhenItCannotWriteIt) {
  const auto directory = FreshDirectory("test/packer-limit");
  const std::string root = ProjectFile("").string();
  EXPECT_NE(
      RunIn(directory, "ulimit -f 1024 && '" + root + "build/release/pack' '" + root + "build/blank.efi' out.efi 2>error.txt"),
      0);
  EXPECT_EQ(ToText(LoadFile(directory / "error.txt")), "pack: out.efi: cannot be written\n");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) left.push_back(entry.path().filename());
  EXPECT_THAT(left, ElementsAre("error.txt"));
}

}  // namespace
