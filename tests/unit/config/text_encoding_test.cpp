// Text files as Windows users write them: how their bytes read, and "тп.ini"
// written back in the encoding it was read in.
#include <gtest/gtest.h>

#include <string>

#include "config/ini_file.h"
#include "config/text_encoding.h"
#include "tests/unit/config/temp_folder.h"

namespace {

using Module2::DecodeText;
using Module2::EncodeText;
using Module2::TextEncoding;

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string utf8;
  TextEncoding encoding;
  bool roundTrip;  // the bytes come back as they were
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesTheTextAndItsEncoding) {
  const DecodeCase& c = GetParam();
  const Module2::DecodedText text = DecodeText(c.bytes);
  EXPECT_EQ(text.utf8, c.utf8);
  EXPECT_EQ(text.encoding, c.encoding);
  if (c.roundTrip) {
    EXPECT_EQ(EncodeText(text.utf8, text.encoding), c.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Decode,
    ::testing::Values(
        DecodeCase{"Ascii", "a=1\r\n", "a=1\r\n", TextEncoding::Utf8, true},
        DecodeCase{"Utf8", "Оператор=Ёж", "Оператор=Ёж", TextEncoding::Utf8, true},
        DecodeCase{"Utf8WithItsMark", "\xEF\xBB\xBFЯ", "\xEF\xBB\xBFЯ", TextEncoding::Utf8, true},
        DecodeCase{"Cp1251", "\xC8\xE2\xE0\xED\xEE\xE2 \xB8\xA8 \xB9", "Иванов ёЁ №", TextEncoding::Cp1251, true},
        // A lone byte that UTF-8 cannot start with, in otherwise plain text.
        // Byte 0x98 has no character: kept as the control character of its number, so
        // that the file is written back byte for byte.
        DecodeCase{"Cp1251Byte98KeptAsItWas", "a\x98", "a\xC2\x98", TextEncoding::Cp1251, true},
        DecodeCase{"Utf16Le", std::string("\xFF\xFE\x18\x04\x0A\x00", 6), "И\n", TextEncoding::Utf16Le, true},
        DecodeCase{"Utf16Be", std::string("\xFE\xFF\x04\x18\x00\x0A", 6), "И\n", TextEncoding::Utf16Be, true},
        DecodeCase{"Utf16Surrogates", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80",
                   TextEncoding::Utf16Le, true},
        DecodeCase{"Utf16LoneSurrogateAndOddByte", std::string("\xFF\xFE\x00\xD8\x41", 5), "\xEF\xBF\xBD\xEF\xBF\xBD",
                   TextEncoding::Utf16Le, false},
        // Overlong and surrogate forms are no UTF-8: read as Windows-1251.
        DecodeCase{"OverlongIsNoUtf8", "\xC0\xAF", "\xD0\x90\xD0\x87", TextEncoding::Cp1251, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Encode, ACharacterWindows1251CannotHoldBecomesAQuestionMark) {
  EXPECT_EQ(EncodeText("Ж漢", TextEncoding::Cp1251), "\xC6?");
}

// A value set in "тп.ini" leaves the file in its encoding, every other byte as it was.
class IniEncoding : public Tests::Config::TempFolderTest {};

TEST_F(IniEncoding, TheFileIsWrittenBackInTheEncodingItWasReadIn) {
  const std::string before = "[Check record]\r\nOperator=Иванов И. И.\r\n";
  const std::string after = "[Check record]\r\nOperator=Петров П. П.\r\nSerial=ВТК-7\r\n";
  for (const TextEncoding encoding :
       {TextEncoding::Utf8, TextEncoding::Cp1251, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
    SCOPED_TRACE(static_cast<int>(encoding));
    Put(IniPath(), EncodeText(before, encoding));
    EXPECT_EQ(Module2::ReadIniValue(IniPath(), "Check record", "Operator", ""), "Иванов И. И.");
    ASSERT_TRUE(Module2::WriteIniValue(IniPath(), "Check record", "Operator", std::string("Петров П. П.")));
    ASSERT_TRUE(Module2::WriteIniValue(IniPath(), "Check record", "Serial", std::string("ВТК-7")));
    EXPECT_EQ(Take(IniPath()), EncodeText(after, encoding));
  }
}

}  // namespace
