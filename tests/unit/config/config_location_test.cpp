/*
 * Checks that ConfigFolder returns the user configuration folder when the program runs from the
 * installed bin folder, and the program's own folder otherwise. The fixture builds usr/bin,
 * usr/lib and build/bin under a temporary folder. One loop runs a table of cases. A case that
 * reaches usr/bin through a symbolic link runs only where such a link can be made.
 */
#include "config/config_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/unit/config/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Module2::ConfigFolder;

class ConfigLocation : public Tests::Config::TempFolderTest {
 protected:
  // The base SetUp runs first so that Dir() exists before the folders are made inside it.
  void SetUp() override {
    TempFolderTest::SetUp();
    fs::create_directories(Dir() / "usr" / "bin");
    fs::create_directories(Dir() / "usr" / "lib");
    fs::create_directories(Dir() / "build" / "bin");
  }
};

TEST_F(ConfigLocation, InstalledProgramUsesTheUserFolderAnyOtherCopyItsOwn) {
  const fs::path installed = Dir() / "usr" / "bin";
  const fs::path user = Dir() / "home" / ".config" / "vtk_ravu_test";  // need not exist yet
  std::error_code ec;
  // The comma operator sets linked only when the link was made; otherwise ec keeps the reason,
  // which is printed below.
  const bool linked = (fs::create_directory_symlink(installed, Dir() / "bin", ec), !ec);

  struct Case {
    const char* what;
    fs::path program;
    fs::path installedBin;
    fs::path userConfig;
    bool inUserFolder;
  };
  // An empty install or user folder falls back to the program's folder, while an install folder
  // that does not exist still matches itself.
  const Case cases[] = {
      {"installed", installed, installed, user, true},
      {"installed, trailing separator", installed / "", installed, user, true},
      {"installed, written with ..", Dir() / "usr" / "lib" / ".." / "bin", installed, user, true},
      {"a copy in a build folder", Dir() / "build" / "bin", installed, user, false},
      {"a copy in the folder above", Dir() / "usr", installed, user, false},
      {"no install folder known", installed, fs::path(), user, false},
      {"no user configuration folder", installed, installed, fs::path(), false},
      {"install folder that does not exist", Dir() / "opt" / "bin", Dir() / "opt" / "bin", user, true},
  };
  for (const Case& c : cases) {
    // For example, the build copy expects Dir()/build/bin back unchanged.
    const fs::path want = c.inUserFolder ? c.userConfig : c.program;
    EXPECT_EQ(ConfigFolder(c.program, c.installedBin, c.userConfig), want) << c.what;
  }
  if (linked) {
    EXPECT_EQ(ConfigFolder(Dir() / "bin", installed, user), user) << "installed, reached through a link";
  } else {
    std::cout << "no symbolic link here (" << ec.message() << "): the linked case is left out\n";
  }
}

}  // namespace
