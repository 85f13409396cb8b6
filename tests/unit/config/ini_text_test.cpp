#include "config/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace {

using Module2::FindIniValue;
using Module2::SetIniValue;

struct FindCase {
  const char* name;
  std::string text;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

TEST(IniTextFind, ReadsKeysTheWayAHandEditedFileWritesThem) {
  const FindCase cases[] = {
      {"plain", "[PC config]\r\nCOM=3\r\n", "PC config", "COM", "3"},
      {"lf endings", "[PC config]\nCOM=3\n", "PC config", "COM", "3"},
      {"no final newline", "[PC config]\r\nCOM=3", "PC config", "COM", "3"},
      {"byte order mark", "\xEF\xBB\xBF[PC config]\r\nCOM=3\r\n", "PC config", "COM", "3"},
      {"letter case of names", "[pc CONFIG]\r\ncom=3\r\n", "PC config", "COM", "3"},
      {"blanks trimmed", "  [ PC config ]  \r\n\t COM \t=  9600,n,8,2 \t\r\n", "PC config", "COM", "9600,n,8,2"},
      {"blanks inside kept", "[PC config]\r\nCOMSettings=a b\r\n", "PC config", "COMSettings", "a b"},
      {"empty value is text", "[PC config]\r\nCOM=\r\n", "PC config", "COM", ""},
      {"blank value is text", "[PC config]\r\nCOM=   \r\n", "PC config", "COM", ""},
      {"value holding =", "[PC config]\r\nCOM=a=b\r\n", "PC config", "COM", "a=b"},
      {"prefix is not the key", "[PC config]\r\nCOMSettings=x\r\n", "PC config", "COM", std::nullopt},
      {"first duplicate wins", "[PC config]\r\nCOM=3\r\nCOM=4\r\n", "PC config", "COM", "3"},
      {"duplicate section read on", "[PC config]\r\nX=1\r\n[PC config]\r\nCOM=5\r\n", "PC config", "COM", "5"},
      {"other section", "[GLN config]\r\nCOM=3\r\n[PC config]\r\n", "PC config", "COM", std::nullopt},
      {"a later section ends it", "[PC config]\r\nX=1\r\n[GLN config]\r\nCOM=3\r\n", "PC config", "COM", std::nullopt},
      {"the key of a later section", "[PC config]\r\nCOM=1\r\n[Other]\r\nCOMSettings=x\r\n", "PC config", "COMSettings",
       std::nullopt},
      {"before any section", "COM=3\r\n[PC config]\r\n", "PC config", "COM", std::nullopt},
      {"semicolon comment", "[PC config]\r\n;COM=3\r\n", "PC config", "COM", std::nullopt},
      {"hash comment", "[PC config]\r\n  # COM=3\r\n", "PC config", "COM", std::nullopt},
      {"line without =", "[PC config]\r\nCOM\r\n", "PC config", "COM", std::nullopt},
      {"unclosed header is no section", "[PC config]\r\n[GLN config\r\nCOM=3\r\n", "PC config", "COM", "3"},
      {"empty text", "", "PC config", "COM", std::nullopt},
      {"empty key never found", "[PC config]\r\n=3\r\n", "PC config", "", std::nullopt},
      {"lone cr ends a line", "[PC config]\rCOM=3\rX=1", "PC config", "COM", "3"},
      {"lone cr ends a value", "[PC config]\r\nCOMSettings=9600\r,n,8,2\r\n", "PC config", "COMSettings", "9600"},
      {"cr before crlf ends an empty line", "[PC config]\r\r\nCOM=3\r\r\n", "PC config", "COM", "3"},
  };
  for (const FindCase& c : cases) EXPECT_EQ(FindIniValue(c.text, c.section, c.key), c.expected) << c.name;
}

struct SetCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  std::optional<std::string> value;
  std::string after;
};

TEST(IniTextSet, ChangesOnlyTheKeyAndKeepsEverythingElseInPlace) {
  const std::string foreign =
      "; written by hand\n"
      "[Ports]\n"
      "COM5=/dev/ttyUSB0\n"
      "\n"
      "[pc config]\n"
      "# port\n"
      "Com = 3\n"
      "Other=keep\n"
      "\n"
      "[Last]\n"
      "z=1\n";
  const SetCase cases[] = {
      {"new file", "", "PC config", "COM", "1", "[PC config]\r\nCOM=1\r\n"},
      {"replace in place, file's spelling and lf kept", foreign, "PC config", "COM", "7",
       "; written by hand\n[Ports]\nCOM5=/dev/ttyUSB0\n\n[pc config]\n# port\nCom=7\nOther=keep\n\n[Last]\nz=1\n"},
      {"new key after the section's last entry", foreign, "PC config", "COMSettings", "9600,n,8,2",
       "; written by hand\n[Ports]\nCOM5=/dev/ttyUSB0\n\n[pc config]\n# port\nCom = 3\nOther=keep\n"
       "COMSettings=9600,n,8,2\n\n[Last]\nz=1\n"},
      {"new section at the end", foreign, "GLN config", "MBSLAD", "-1", foreign + "[GLN config]\nMBSLAD=-1\n"},
      {"unset removes the key", foreign, "PC config", "com", std::nullopt,
       "; written by hand\n[Ports]\nCOM5=/dev/ttyUSB0\n\n[pc config]\n# port\nOther=keep\n\n[Last]\nz=1\n"},
      {"unset of a missing key changes nothing", foreign, "PC config", "COMSettings", std::nullopt, foreign},
      {"unset of a key in a missing section", foreign, "GLN config", "COM", std::nullopt, foreign},
      {"first duplicate replaced", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "9", "[A]\r\nk=9\r\nk=2\r\n"},
      {"unset removes every duplicate", "[A]\r\nk=1\r\nx=0\r\n[A]\r\nk=2\r\n", "A", "k", std::nullopt,
       "[A]\r\nx=0\r\n[A]\r\n"},
      {"key in empty section goes under its header", "[A]\r\n[B]\r\n", "A", "k", "1", "[A]\r\nk=1\r\n[B]\r\n"},
      {"crlf file keeps crlf", "[B]\r\nx=1\r\n", "A", "k", "1", "[B]\r\nx=1\r\n[A]\r\nk=1\r\n"},
      {"each line keeps its own ending", "[A]\nk=1\r\nx=2\n", "A", "k", "5", "[A]\nk=5\r\nx=2\n"},
      {"last line without newline gets one", "[B]\nx=1", "A", "k", "1", "[B]\nx=1\n[A]\nk=1\n"},
      {"new key after a last line without newline", "[A]\nx=1", "A", "k", "1", "[A]\nx=1\nk=1\n"},
      {"replace a last line without newline", "[A]\nk=1", "A", "k", "2", "[A]\nk=2"},
      {"byte order mark kept", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "2", "\xEF\xBB\xBF[A]\r\nk=2\r\n"},
      {"line breaks in the value become blanks", "", "A", "k", "9600,\r\nn\r,8\n", "[A]\r\nk=9600,  n ,8 \r\n"},
      {"empty value written as such", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
      {"lone cr endings kept", "[A]\rk=1\rx=2", "A", "k", "5", "[A]\rk=5\rx=2"},
      {"a lone cr does not set the style of new lines", "[A]\rx=1\n", "A", "k", "5", "[A]\rx=1\nk=5\n"},
      {"rest of a value after a lone cr kept as its own line", "[A]\nk=96\r00\n", "A", "k", "5", "[A]\nk=5\r00\n"},
      {"a removal keeps a lone cr apart from an empty line", "[A]\rk=1\n\nx=2\n", "A", "k", std::nullopt,
       "[A]\r\n\nx=2\n"},
  };
  for (const SetCase& c : cases) EXPECT_EQ(SetIniValue(c.before, c.section, c.key, c.value), c.after) << c.name;
}

TEST(IniTextSet, RefusesNamesThatWouldNotReadBack) {
  const struct {
    const char* section;
    const char* key;
  } names[] = {{"", "k"},        {"A", ""},       {"  ", "k"}, {"A]", "k"}, {"A", "k=v"},
               {"A\r\n[B", "k"}, {"A", "k\nx=1"}, {"A", ";k"}, {"A", "#k"}, {"A", "[k]"}};
  for (const auto& n : names) {
    EXPECT_EQ(SetIniValue("[A]\r\n", n.section, n.key, "1"), std::nullopt) << n.section << "/" << n.key;
    EXPECT_EQ(FindIniValue("[A]\r\n", n.section, n.key), std::nullopt) << n.section << "/" << n.key;
  }
}

// Junk of every kind (binary bytes, stray brackets and "=", lone CRs, NULs)
// must neither crash the parser nor stop a written key from reading back,
// and a removed key must read as missing.
TEST(IniTextSet, JunkTextStillTakesAndGivesBackTheKey) {
  std::mt19937 random(20240611);
  const std::string alphabet = std::string("[]=;#\r\n \tCOMPC config\xEF\xBB\xBF\xFF") + '\0';
  for (int round = 0; round < 3000; ++round) {
    std::string junk(random() % 200, '\0');
    for (char& c : junk) c = round % 2 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];

    (void)FindIniValue(junk, "PC config", "COM");
    const std::optional<std::string> written = SetIniValue(junk, "PC config", "COM", "42");
    ASSERT_TRUE(written) << round;
    EXPECT_EQ(FindIniValue(*written, "PC config", "COM"), "42") << round;
    EXPECT_EQ(FindIniValue(*written, "pc CONFIG", "com"), "42") << round;

    const std::optional<std::string> removed = SetIniValue(*written, "PC config", "COM", std::nullopt);
    ASSERT_TRUE(removed) << round;
    EXPECT_EQ(FindIniValue(*removed, "PC config", "COM"), std::nullopt) << round;
  }
}

}  // namespace
