// Whichever settings text names the log, the log never writes into a file that is not its own.
#include "tests/host/test.h"

namespace {

// The log is on in first_1.00.27.log when a later text names another log, in the same start or in the next
// start of the same driver, whose front end keeps the log on through its own slot. The later lines must go to
// `holder`, and the user's files stay byte for byte.
TEST(Log, ALaterNameTakesNoFileOfTheUsers) {
  const struct {
    std::string name;
    std::string holder;
  } cases[] = {
      {"startup.nsh", "startup_1.00.27.log"},
      {"notes.txt", "notes_1.00.27.log"},
      {"kept.txt", "first_1.00.27.log"},
      {"second", "second_1.00.27.log"},
  };
  const std::map<std::string, Bytes> users = {
      {"startup.nsh", ToBytes("@echo -off\r\nfs0:\r\n")},
      {"notes.txt", ToBytes("my notes")},
      {"kept_1.00.27.log", ToBytes("a log of another tool")},
  };
  for (const auto& c : cases) {
    for (const bool restart : {false, true}) {
      SCOPED_TRACE(c.name + (restart ? " after a restart" : ""));
      Rig rig;
      for (const auto& [name, content] : users) rig.File(name) = content;
      rig.Load();
      // A log that only a settings text turned on ends with its start.
      if (restart) rig.Call(u"SetEnableDbgLog", UINT8{4});
      ASSERT_TRUE(rig.Init());
      rig.Settings("[Log_file]\nFlag=1\nLevel=4\nFileName=first.txt");
      ASSERT_TRUE(!restart || rig.Init());
      rig.Settings("[Log_file]\nFlag=1\nLevel=4\nFileName=" + c.name + "\n[Notes]\nlater=1");
      ASSERT_TRUE(rig.Secure(rig.image));
      for (const auto& [name, content] : users) EXPECT_TRUE(rig.File(name) == content) << name;
      const std::string log = ToText(rig.File(c.holder));
      // The front end's own log begins before the settings.
      EXPECT_EQ(log.find("DbgLog |level| (4)\r\n") != 0, restart);
      EXPECT_THAT(log, HasSubstr("later=1"));
      EXPECT_THAT(log, HasSubstr("<=== RunSecureUpdate\n"));
      EXPECT_EQ(rig.HasFile("first_1.00.27.log"), c.holder == "first_1.00.27.log");
    }
  }
}

}  // namespace
