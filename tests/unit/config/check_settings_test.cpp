// The check's own section of the configuration file: what it keeps, and that it
// leaves the port's sections alone.
#include "config/check_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/config/temp_folder.h"

namespace {

using Module2::CheckSettings;

class CheckSettingsFile : public Tests::Config::TempFolderTest {};

TEST_F(CheckSettingsFile, IdentityAndFolderComeBackAndThePortSectionsStay) {
  const std::string port = "[PC config]\r\nCOM=3\r\nCOMSettings=19200,e,8,1\r\n[GLN config]\r\nMBSLAD=5\r\n";
  Put(IniPath(), port);
  EXPECT_TRUE(Module2::SaveCheckIdentity(IniPath(), {"Иванов И. И.", "VTK-0042", "ignored"}));
  EXPECT_TRUE(Module2::SaveRecordFolder(IniPath(), "/home/user/Протоколы"));

  const CheckSettings back = Module2::ReadCheckSettings(IniPath());
  EXPECT_EQ(back.operatorName, "Иванов И. И.");
  EXPECT_EQ(back.serialNumber, "VTK-0042");
  EXPECT_EQ(back.recordFolder, "/home/user/Протоколы");
  const std::string text = Take(IniPath());
  EXPECT_EQ(text.substr(0, port.size()), port) << text;
  EXPECT_NE(text.find("[Check record]"), std::string::npos) << text;
}

TEST_F(CheckSettingsFile, MissingFileOrSectionReadsEmpty) {
  EXPECT_EQ(Module2::ReadCheckSettings(IniPath()).operatorName, "");
  Put(IniPath(), "[PC config]\nCOM=1\n");
  const CheckSettings none = Module2::ReadCheckSettings(IniPath());
  EXPECT_EQ(none.operatorName + none.serialNumber + none.recordFolder, "");
}

// A name typed with line breaks or cut by the read's limit inside a two-byte
// letter still reads back as whole text.
TEST_F(CheckSettingsFile, ValuesAreCleanedAndACutLetterIsDropped) {
  EXPECT_TRUE(Module2::SaveCheckIdentity(IniPath(), {"Пётр\nПетров", "A\r\nB", ""}));
  EXPECT_EQ(Module2::ReadCheckSettings(IniPath()).operatorName, "Пётр Петров");
  EXPECT_EQ(Module2::ReadCheckSettings(IniPath()).serialNumber, "A  B");

  std::string longName = "x";  // then two-byte letters: byte 254 is the first half of one
  for (int i = 0; i < 140; ++i) longName += "Ж";
  Put(IniPath(), "[Check record]\nOperator=" + longName + "\n");
  const std::string read = Module2::ReadCheckSettings(IniPath()).operatorName;
  EXPECT_EQ(read, longName.substr(0, 253));
}

}  // namespace
