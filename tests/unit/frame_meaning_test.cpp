// The Russian meaning of every frame the tool sends or receives, and of bytes it
// cannot know. Frames are written as on the wire; the checksum is added here.
#include <gtest/gtest.h>

#include <string>

#include "exchange/frame_meaning.h"
#include "tests/fakes/engine_fixture.h"

namespace {

using Modbus::Verdict;

// One parameter row: the frame body as hex text, which program reads it, and the exact Russian
// text it must produce.
struct Case {
  const char* body;  // without the checksum
  // Picks kFullVariant or kIoVariant. The same bytes can mean different things: 01 03 00 C8 00 08
  // is the status poll only in the full variant.
  bool full;         // the program: full (status block of 8) or io (6)
  const char* meaning;
};

// Lets gtest name a failing parameter by its hex body rather than dumping the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.body; }

// Turns the hex body into bytes, appends the checksum and asks RequestMeaning, so each case lists
// only the body.
std::string Request(const Case& c) {
  const auto frame = Fakes::WithCrc(Fakes::Hex(c.body));
  return Modbus::RequestMeaning(frame, c.full ? Modbus::kFullVariant : Modbus::kIoVariant);
}

// The verdict defaults to Good, so the bytes alone decide the text. Other verdicts are checked at
// the ReplyMeaning test below.
std::string Reply(const Case& c, Verdict verdict = Verdict::Good) {
  const auto frame = Fakes::WithCrc(Fakes::Hex(c.body));
  return Modbus::ReplyMeaning(frame, verdict, c.full ? Modbus::kFullVariant : Modbus::kIoVariant);
}

class RequestMeaningTest : public ::testing::TestWithParam<Case> {};
// The whole text is compared exactly, so wording, the en dash in ranges and Russian plural endings
// must match character for character.
TEST_P(RequestMeaningTest, SaysWhatTheRequestAsksFor) { EXPECT_EQ(Request(GetParam()), GetParam().meaning); }

// Worked example: 01 03 00 C8 00 08 is function 3, start 0x00C8 = 200, count 8, giving 200–207.
// Count 6 gives 200–205. A write of 02 01 to register 202 sets bits 0 and 9, giving outputs 1 and
// 10. 0x8000 = 32768 on the second 4-20 mA output gives 4 + 16·32768/65536 = 12.00 mA. In function
// 0x64, 01 02 is address 258. A frame too short for its fields still names its function; one byte
// or none names nothing.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestMeaningTest,
    ::testing::Values(Case{"01 03 00 C8 00 08", true, "Чтение регистров 200–207"},
                      Case{"01 03 00 C8 00 06", false, "Чтение регистров 200–205"},
                      Case{"01 03 00 CA 00 01", true, "Чтение выходов"},
                      Case{"01 03 00 CB 00 01", true, "Чтение регистра 203"},
                      Case{"01 03 00 C8 00 00", true, "Чтение 0 регистров с 200"},
                      Case{"01 06 00 CB 00 11", true, "Запись регистра 203 = 17"},
                      Case{"01 10 00 CA 00 01 02 02 01", true, "Запись выходов: 1, 10"},
                      Case{"01 10 00 CA 00 01 02 00 00", true, "Запись выходов: нет"},
                      Case{"01 10 00 CA 00 01 02 FF 00", true, "Запись выходов: 9, 10"},  // bits above 10 ignored
                      Case{"01 10 00 CC 00 01 02 00 00", true, "Запись выхода 4-20 мА 1: 4.00 мА (0)"},
                      Case{"01 10 00 CD 00 01 02 80 00", true, "Запись выхода 4-20 мА 2: 12.00 мА (32768)"},
                      Case{"01 10 00 CC 00 01 02 00 05", false, "Запись регистра 204 = 5"},  // no analog panel
                      Case{"01 10 00 CC 00 02 04 00 01 00 02", true, "Запись регистров 204–205"},
                      Case{"01 64 00 0A 01", true, "Чтение памяти: адрес 10, 1 байт"},
                      Case{"01 64 00 0A 50", true, "Чтение памяти: адрес 10, 80 байт"},
                      Case{"01 64 01 02 03", true, "Чтение памяти: адрес 258, 3 байта"},
                      // 2 to 4 take "байта", but 12 to 14 (and 112 to 114) take "байт".
                      Case{"01 64 00 0A 0B", true, "Чтение памяти: адрес 10, 11 байт"},
                      Case{"01 64 00 0A 0C", true, "Чтение памяти: адрес 10, 12 байт"},
                      Case{"01 64 00 0A 0E", true, "Чтение памяти: адрес 10, 14 байт"},
                      Case{"01 64 00 0A 16", true, "Чтение памяти: адрес 10, 22 байта"},
                      Case{"01 64 00 0A 70", true, "Чтение памяти: адрес 10, 112 байт"},
                      Case{"01 64 00 0A 84", true, "Чтение памяти: адрес 10, 132 байта"},
                      Case{"01 65 00 0A 01 FF", true, "Запись памяти: адрес 10 = 255"},
                      Case{"01 65 00 0A 02 12 34", true, "Запись памяти: адрес 10 = 4660, 2 байта"},
                      Case{"01 65 00 0A 00", true, "Запись памяти: адрес 10, 0 байт"},
                      Case{"01 65 00 0A 05 01", true, "Запись памяти: адрес 10, 5 байт"},  // data cut short
                      Case{"01 2B 0E 01 00", true, "Неизвестный кадр (функция 43)"},
                      Case{"01 03 00 C8", true, "Неизвестный кадр (функция 3)"},  // too short
                      Case{"01", true, "Неизвестный кадр"}, Case{"", true, "Неизвестный кадр"}));

// The same Case rows, read as replies with a Good verdict.
class ReplyMeaningTest : public ::testing::TestWithParam<Case> {};
TEST_P(ReplyMeaningTest, SaysWhatTheReplyCarries) { EXPECT_EQ(Reply(GetParam()), GetParam().meaning); }

// Worked example: 0x10 = 16 bytes, or 8 registers. The first register 0x0025 has bits 0, 2 and 5
// set, giving inputs 1, 3 and 6. The last two registers 0x0102 and 0x030C read as high byte, dot,
// low byte: 1.02 and 3.12. In the third row 0x0164 gives 1.100, since the low byte is printed in
// decimal. An exception sets bit 0x80 on the function (0xE4 is 0x64 | 0x80). Code 7 has no name.
// 01 83 without a code byte is an unknown frame.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyMeaningTest,
    ::testing::Values(Case{"01 03 10 00 25 00 00 00 00 00 11 00 00 00 00 01 02 03 0C", true,
                           "Ответ: входы 1, 3, 6; версия протокола 1.02, ПО 3.12"},
                      Case{"01 03 0C 00 00 00 00 00 00 00 11 02 05 01 0C", false,
                           "Ответ: входы нет; версия протокола 2.05, ПО 1.12"},
                      Case{"01 03 10 FF C1 00 00 00 00 00 11 00 00 00 00 01 0A 01 64", true,
                           "Ответ: входы 1; версия протокола 1.10, ПО 1.100"},  // bits above 6 ignored
                      Case{"01 03 02 00 05", true, "Ответ: выходы 1, 3"},
                      Case{"01 03 04 00 05 00 00", true, "Ответ: регистры, 4 байта"},
                      Case{"01 03 10 00 25", true, "Ответ: регистры, 16 байт"},  // block cut short
                      Case{"01 06 00 CB 00 11", true, "Ответ: регистр 203 = 17"},
                      Case{"01 10 00 CA 00 01", true, "Ответ: выходы записаны"},
                      Case{"01 10 00 CC 00 01", true, "Ответ: записан регистр 204"},
                      Case{"01 10 00 CC 00 02", true, "Ответ: записаны регистры 204–205"},
                      Case{"01 64 00 0A 01 01", true, "Ответ: память, адрес 10 = 1"},
                      Case{"01 65 00 0A 01 FF", true, "Ответ: память, адрес 10 = 255"},
                      Case{"01 64 00 0A 50", true, "Ответ: память, адрес 10, 80 байт"},
                      Case{"01 83 02", true, "Исключение 2: недопустимый адрес данных"},
                      Case{"01 E4 01", true, "Исключение 1: недопустимая функция"},
                      Case{"01 86 06", true, "Исключение 6: устройство занято"},
                      Case{"01 83 07", true, "Исключение 7: неизвестный код"},
                      Case{"01 83", true, "Неизвестный кадр (функция 131)"},
                      Case{"01 07 00", true, "Неизвестный кадр (функция 7)"}));

// NoAnswer and CrcMismatch name the exchange regardless of the bytes, even when the span is empty.
TEST(ReplyMeaning, FailedExchangesAreNamedByTheirVerdictWhateverTheBytes) {
  const Case bytes{"01 03 02 00 05", true, ""};
  EXPECT_EQ(Reply(bytes, Verdict::NoAnswer), "Нет ответа");
  EXPECT_EQ(Reply(bytes, Verdict::CrcMismatch), "Несовпадение КС");
  EXPECT_EQ(Modbus::ReplyMeaning({}, Verdict::NoAnswer, Modbus::kFullVariant), "Нет ответа");
}

// Sweeps 256 functions × 41 lengths. Every byte is 0xFF, so each length or count field claims as
// much data as it can.
TEST(FrameMeaning, AnyBytesGiveATextAndNeverReadPastTheFrame) {
  // Every length from 0 to 40 of every function code, with bytes that claim long data.
  for (int function = 0; function < 256; ++function) {
    for (size_t length = 0; length <= 40; ++length) {
      std::vector<uint8_t> frame(length, 0xFF);
      // Byte 1 is the function code. Lengths 0 and 1 stay all 0xFF.
      if (length > 1) frame[1] = static_cast<uint8_t>(function);
      // The span ends exactly at the vector's end, so any read past the frame leaves the vector's
      // storage.
      const std::span<const uint8_t> exact(frame.data(), frame.size());
      EXPECT_FALSE(Modbus::RequestMeaning(exact, Modbus::kFullVariant).empty());
      EXPECT_FALSE(Modbus::ReplyMeaning(exact, Verdict::Good, Modbus::kIoVariant).empty());
    }
  }
}

// Idle means the variant's own status poll, or a function-6 write to register 203. Unit address
// 0x11 and value 0x1234 still count. Writes to other registers and memory writes do not.
TEST(IdleRequest, OnlyTheStatusPollOfThisProgramAndTheTransactionWriteAreIdle) {
  const auto idle = [](const char* body, const Modbus::Variant& v) {
    return Modbus::IsIdleRequest(Fakes::WithCrc(Fakes::Hex(body)), v);
  };
  EXPECT_TRUE(idle("01 03 00 C8 00 08", Modbus::kFullVariant));
  EXPECT_FALSE(idle("01 03 00 C8 00 08", Modbus::kIoVariant));
  EXPECT_TRUE(idle("01 03 00 C8 00 06", Modbus::kIoVariant));
  EXPECT_TRUE(idle("11 06 00 CB 12 34", Modbus::kFullVariant));
  EXPECT_FALSE(idle("01 03 00 CA 00 01", Modbus::kFullVariant));
  EXPECT_FALSE(idle("01 06 00 CA 00 01", Modbus::kFullVariant));
  EXPECT_FALSE(idle("01 65 00 0A 01 05", Modbus::kFullVariant));
}

}  // namespace
