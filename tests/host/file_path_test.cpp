// A path is never cut to fit: cut, it could name another file.
#include "tests/host/test.h"

namespace {

// The paths have room for 511 characters. In \EFI\Tools that leaves 500 for a name, and the user's file
// has a name of exactly that length, which a longer name that is cut would take.
TEST(Files, ANameTooLongForAPathReachesNoOtherFile) {
  const std::string users(500, 'n');
  const struct {
    std::string name;
    bool fits;
  } cases[] = {
      {users + ".fd", false},
      {users + "n", false},
      {std::string(499, 'n') + "m", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    Rig rig;
    sim::Volume& volume = rig.disks.volumes.emplace_back();
    volume.directories = {"\\efi\\tools"};
    volume.files["\\efi\\tools\\" + users] = ToBytes("the user's");
    rig.Load();
    rig.Call(u"SetImageHandle_Launcher", rig.ImageOnVolume(1));
    rig.Call(u"SetShellCurDir", u"fs1:\\EFI\\Tools");
    const std::u16string name(c.name.begin(), c.name.end());
    const Bytes content = ToBytes("new");
    const auto kept = volume.files;
    EXPECT_EQ(rig.Call<bool>(u"BufferToFile", name.c_str(), static_cast<const void*>(content.data()), UINT32{3}), c.fits);
    void* data = nullptr;
    UINT32 size = 0;
    EXPECT_EQ(rig.Call<bool>(u"LoadFileToBuffer", name.c_str(), &data, &size), c.fits);
    if (data != nullptr) rig.memory.Free(data);
    EXPECT_EQ(ToText(volume.files["\\efi\\tools\\" + users]), "the user's");
    EXPECT_EQ(volume.files.size(), kept.size() + (c.fits ? 1 : 0));
  }
}

}  // namespace
