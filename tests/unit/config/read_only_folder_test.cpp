// A read-only program folder holding a writable "тп.ini": no temporary file can be
// made beside it, so the save rewrites the file in place; the error box comes only
// when the file itself refuses the write too.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "config/config_io.h"
#include "config/ini_file.h"
#include "tests/fakes/scripted_message_boxes.h"
#include "tests/unit/config/temp_folder.h"

#if !defined(_WIN32)
#include <unistd.h>

#include "tests/support/run_in_child.h"
#endif

namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)
using Tests::Support::AsUserStoppedByPermissions;

struct NullView final : Module2::ConfigView {
  void ShowStatusNow(const std::string&) override {}
  int32_t SlaveListIndex() const override { return 3; }
};

class ReadOnlyFolder : public Tests::Config::TempFolderTest {};

TEST_F(ReadOnlyFolder, SaveRewritesAWritableFileInPlaceAndAsksOnlyWhenThatFailsToo) {
  struct Case {
    const char* name;
    fs::perms fileMode;
    bool saved;
  };
  const Case cases[] = {
      {"writable file", fs::perms(0666), true},
      {"read-only file", fs::perms(0444), false},
  };
  const std::string before = "[PC config]\r\nCOM=3\r\nCOMSettings=9600,n,8,2\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(Dir(), fs::perms::owner_all, fs::perm_options::add);
    Put(IniPath(), before);
    fs::permissions(IniPath(), c.fileMode);
    fs::permissions(Dir(), fs::perms(0555));  // no new file in the folder, for anyone stopped by the bits

    // The child's result: how many error boxes the save asked.
    const int asked = AsUserStoppedByPermissions([this] {
      Module2::PortConfig config{7, std::string("19200,e,8,1"), true};
      NullView view;
      Tests::Fakes::ScriptedMessageBoxes boxes;  // Cancel on the first box
      Module2::SaveConfig(config, Dir(), view, boxes);
      return static_cast<int>(boxes.asked.size());
    });
    ASSERT_NE(asked, -1) << "could not run as a user that permission bits stop";

    if (c.saved) {
      EXPECT_EQ(asked, 0);
      EXPECT_EQ(Take(IniPath()),
                "[PC config]\r\nCOM=7\r\nCOMSettings=19200,e,8,1\r\nReplyTimeoutMs=30\r\n"
                "[Ports]\r\nCOM3=/dev/ttyUSB0\r\n"
                "[GLN config]\r\nMBSLAD=3\r\n");
    } else {
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(Take(IniPath()), before);
    }
    EXPECT_EQ(FolderNames(), std::vector<std::string>{reinterpret_cast<const char*>(u8"тп.ini")});
  }
}

TEST_F(ReadOnlyFolder, NoFileIsCreatedInIt) {
  fs::permissions(Dir(), fs::perms(0555));
  const int written =
      AsUserStoppedByPermissions([this] { return Module2::WriteIniValue(IniPath(), "PC config", "COM", "4") ? 1 : 0; });
  ASSERT_NE(written, -1);
  EXPECT_EQ(written, 0);
  EXPECT_FALSE(fs::exists(IniPath()));
}
#endif

}  // namespace
