// The check's reading of a reply against the request it answers: the exchange
// takes any reply with a good checksum, the check only the one it asked for.
#include <gtest/gtest.h>

#include <string>

#include "check/reply_reading.h"
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"

namespace {

using Modbus::Verdict;
using Tests::Support::Hex;
using Tests::Support::WithCrc;

struct ReplyCase {
  const char* name;
  const char* request;  // as it went out, checksum added
  const char* reply;    // as it came in, checksum added
  Verdict verdict;      // the exchange's
  const char* fault;    // "": the reply is the one asked for
};

class ReplyReading : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyReading, OnlyTheReplyAskedForIsTaken) {
  const ReplyCase& c = GetParam();
  Check::Outcome out;
  out.verdict = c.verdict;
  out.request = WithCrc(Hex(c.request));
  out.reply = WithCrc(Hex(c.reply));
  const bool read = out.request[1] == 3;
  const bool taken = read ? Check::Registers(out, out.request[5]).has_value() : Check::Acknowledged(out);
  EXPECT_EQ(taken, std::string(c.fault).empty());
  if (!taken) {
    EXPECT_EQ(Check::FaultText(out), c.fault);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Check, ReplyReading,
    testing::Values(
        ReplyCase{"read", "01 03 00 C8 00 02", "01 03 04 00 05 01 02", Verdict::Good, ""},
        ReplyCase{"read_from_another_address", "01 03 00 C8 00 02", "05 03 04 00 05 01 02", Verdict::Good,
                  "ответ с адреса 5 вместо 1"},
        // A request routed to its own address (the search's) is judged by that address.
        ReplyCase{"routed_read_answered_by_the_window_address", "11 03 00 C8 00 01", "01 03 02 00 05", Verdict::Good,
                  "ответ с адреса 1 вместо 17"},
        ReplyCase{"read_answered_for_another_function", "01 03 00 C8 00 02", "01 04 04 00 05 01 02", Verdict::Good,
                  "ответ с функцией 4 вместо 3"},
        ReplyCase{"read_of_fewer_registers", "01 03 00 C8 00 02", "01 03 02 00 05", Verdict::Good,
                  "ответ не того вида"},
        ReplyCase{"read_with_a_byte_count_not_its_length", "01 03 00 C8 00 02", "01 03 04 00 05", Verdict::Good,
                  "ответ не того вида"},
        ReplyCase{"reply_of_one_byte", "01 03 00 C8 00 02", "01", Verdict::Good, "ответ не того вида"},
        ReplyCase{"exception_by_its_name", "01 03 00 C8 00 08", "01 83 02", Verdict::Exception,
                  "исключение 2 (недопустимый адрес данных)"},
        ReplyCase{"exception_of_no_known_code", "01 03 00 C8 00 08", "01 83 07", Verdict::Exception,
                  "исключение 7 (неизвестный код)"},
        ReplyCase{"exception_without_its_code", "01 03 00 C8 00 08", "01 83", Verdict::Exception, "ответ не того вида"},
        ReplyCase{"exception_from_another_address", "01 03 00 C8 00 08", "05 83 02", Verdict::Exception,
                  "ответ с адреса 5 вместо 1"},
        ReplyCase{"exception_to_another_function", "01 10 00 CA 00 01 02 00 04", "01 83 02", Verdict::Exception,
                  "ответ с функцией 3 вместо 16"},
        ReplyCase{"write_echoed", "01 10 00 CA 00 01 02 00 04", "01 10 00 CA 00 01", Verdict::Good, ""},
        ReplyCase{"write_echo_of_another_register", "01 10 00 CA 00 01 02 00 04", "01 10 00 CB 00 01", Verdict::Good,
                  "ответ не того вида"},
        ReplyCase{"write_echo_from_another_address", "01 10 00 CA 00 01 02 00 04", "07 10 00 CA 00 01", Verdict::Good,
                  "ответ с адреса 7 вместо 1"},
        ReplyCase{"write_echo_cut_short", "01 10 00 CA 00 01 02 00 04", "01 10 00 CA", Verdict::Good,
                  "ответ не того вида"},
        ReplyCase{"no_answer", "01 03 00 C8 00 02", "", Verdict::NoAnswer, "нет ответа"},
        ReplyCase{"bad_checksum", "01 03 00 C8 00 02", "01 03 04 00 05 01 02", Verdict::CrcMismatch, "ошибка КС"}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

}  // namespace
