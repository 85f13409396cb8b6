// "Поиск контроллера" on the fake port: the addresses asked in order with nothing
// between them, a controller found only by a good reply carrying the address
// asked, the other speeds, and the line settings left where the controller answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/controller_search.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/unit/check/fake_controller.h"

namespace {

struct SearchBench {
  SearchBench() {
    e.state.Tap = &tap;
    e.port.settings = "9600,n,8,2";
  }
  Tests::Fakes::Engine e;
  Check::SearchState search;
  Check::SearchTap tap{search, e.state.txQueue, [] { return int64_t{0}; }};
  Check::SearchLink link{e.state, e.port};
  // The line's answer to the frame written last: bytes as they arrive, checksum included.
  std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> line;
  size_t answered = 0;

  void Start(bool allSpeeds) { Check::StartSearch(search, {"9600,n,8,2", allSpeeds}); }
  void Tick() {
    if (e.port.written.size() != answered) {
      answered = e.port.written.size();
      if (line)
        if (auto bytes = line(e.port.written.back())) e.port.Queue(*bytes);
    }
    e.Step();
    Check::AdvanceSearch(search, link);
  }
  bool RunToEnd(int maxTicks = 5000) {
    for (int i = 0; i < maxTicks && search.running; ++i) Tick();
    return !search.running;
  }
  void Answer(Tests::Checks::FakeController& c) {
    line = [this, &c](const std::vector<uint8_t>& f) -> std::optional<std::vector<uint8_t>> {
      if (!c.speed.empty() && e.port.settings != c.speed) return std::nullopt;
      if (auto body = c.Reply(f)) return Tests::Fakes::WithCrc(*body);
      return std::nullopt;
    };
  }
  // The addresses of the search's probes (register 202 read), in frame order.
  std::vector<int> Probed() const {
    std::vector<int> out;
    for (const auto& f : e.port.written)
      if (f.size() == 8 && f[1] == 3 && f[3] == 0xCA) out.push_back(f[0]);
    return out;
  }
};

std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int a = from; a <= to; ++a) out.push_back(a);
  return out;
}

// A controller at address 17, answering at `speed` only when given; the search run to its end.
void SearchFor17(SearchBench& b, Tests::Checks::FakeController& controller, const std::string& speed, bool allSpeeds) {
  controller.address = 17;
  controller.speed = speed;
  b.Answer(controller);
  b.Start(allSpeeds);
  ASSERT_TRUE(b.RunToEnd());
  ASSERT_TRUE(b.search.found);
  EXPECT_EQ(b.search.found->address, 17);
}

TEST(Search, FindsTheControllerAtItsAddressAskingOneAddressAStep) {
  SearchBench b;
  Tests::Checks::FakeController controller;
  ASSERT_NO_FATAL_FAILURE(SearchFor17(b, controller, "", false));
  EXPECT_EQ(b.search.found->settings, "9600,n,8,2");
  EXPECT_FALSE(b.search.found->newSettings);
  // The next address was queued when the reply of 17 came in, and never went out.
  // (The window's own poll may follow at once, on the window's tick.)
  for (int i = 0; i < 5; ++i) b.Tick();
  EXPECT_EQ(b.Probed(), Range(1, 17));
  // From the first probe to the last, every frame on the line is a probe: nothing between them.
  const auto& w = b.e.port.written;
  auto probe = [](const std::vector<uint8_t>& f) { return f.size() == 8 && f[3] == 0xCA; };
  const auto first = std::find_if(w.begin(), w.end(), probe);
  const auto last = std::find_if(w.rbegin(), w.rend(), probe).base();
  ASSERT_LT(first, last);
  for (auto f = first; f != last; ++f) {
    EXPECT_TRUE(probe(*f)) << Tests::Fakes::ToHex(*f);
  }
  EXPECT_EQ(last - first, 17);
  EXPECT_TRUE(b.e.port.calls.empty()) << "the line settings were touched";
}

TEST(Search, FindsAControllerAtAnotherSpeedAndLeavesTheLineThere) {
  SearchBench b;
  Tests::Checks::FakeController controller;
  ASSERT_NO_FATAL_FAILURE(SearchFor17(b, controller, "19200,n,8,2", true));
  EXPECT_EQ(b.search.found->settings, "19200,n,8,2");
  EXPECT_TRUE(b.search.found->newSettings);
  EXPECT_EQ(b.e.port.settings, "19200,n,8,2");
  EXPECT_EQ(b.e.port.calls, std::vector<std::string>{"Settings=19200,n,8,2"});
  std::vector<int> want = Range(1, 127);
  const auto second = Range(1, 17);
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(b.Probed(), want);
  EXPECT_EQ(Check::SearchSpeedText(b.search), "19200");
}

TEST(Search, NobodyAnsweringTriesEverySpeedAndRestoresTheLine) {
  SearchBench b;
  b.Start(true);
  ASSERT_TRUE(b.RunToEnd());
  EXPECT_FALSE(b.search.found);
  EXPECT_EQ(b.Probed().size(), 6U * 127U);
  EXPECT_EQ(b.e.port.calls,
            (std::vector<std::string>{"Settings=19200,n,8,2", "Settings=38400,n,8,2", "Settings=57600,n,8,2",
                                      "Settings=115200,n,8,2", "Settings=4800,n,8,2", "Settings=9600,n,8,2"}));
  EXPECT_EQ(b.e.port.settings, "9600,n,8,2");
}

TEST(Search, CancelPutsTheLineBackAndEndsAtOnce) {
  SearchBench b;
  b.Start(true);
  for (int i = 0; i < 140; ++i) b.Tick();  // into the second speed
  ASSERT_EQ(b.e.port.settings, "19200,n,8,2");
  Check::CancelSearch(b.search, b.link);
  EXPECT_FALSE(b.search.running);
  EXPECT_TRUE(b.search.cancelled);
  EXPECT_FALSE(b.search.found);
  EXPECT_EQ(b.e.port.settings, "9600,n,8,2");
}

// A reply timeout longer than the search waits for a closed port (the window's
// configuration allows 10 s): each silent address is waited out on the line, and the
// controller behind them is found by the probe that asked it.
TEST(Search, ALongReplyTimeoutIsWaitedOutAndTheControllerBehindSilentAddressesFound) {
  SearchBench b;
  b.e.state.Pace.replyTimeoutUs = 5'000'000;
  Tests::Checks::FakeController controller;
  controller.address = 3;
  b.Answer(controller);
  b.Start(false);
  ASSERT_TRUE(b.RunToEnd());
  ASSERT_TRUE(b.search.found);
  EXPECT_EQ(b.search.found->address, 3);
  EXPECT_EQ(b.Probed(), Range(1, 3));  // each address once, none after the one that answered
}

// What comes back to the probe of address 5 (the bytes as they arrive).
struct Reply {
  const char* name;
  const char* bytes;  // hex; "crc" appended means the good checksum
  bool found;
};

class SearchReply : public testing::TestWithParam<Reply> {};

TEST_P(SearchReply, OnlyAGoodReplyCarryingTheAddressAskedFindsIt) {
  SearchBench b;
  const std::string text = GetParam().bytes;
  const bool withCrc = text.size() > 4 && text.substr(text.size() - 4) == " crc";
  const auto body = Tests::Fakes::Hex(withCrc ? text.substr(0, text.size() - 4) : text);
  b.line = [&](const std::vector<uint8_t>& f) -> std::optional<std::vector<uint8_t>> {
    if (f[0] != 5) return std::nullopt;
    return withCrc ? Tests::Fakes::WithCrc(body) : body;
  };
  b.Start(false);
  ASSERT_TRUE(b.RunToEnd());
  EXPECT_EQ(b.search.found.has_value(), GetParam().found);
  if (GetParam().found) {
    EXPECT_EQ(b.search.found->address, 5);
  }
  if (!GetParam().found) {
    EXPECT_EQ(b.Probed(), Range(1, 127));
  }
}

INSTANTIATE_TEST_SUITE_P(Search, SearchReply,
                         testing::Values(Reply{"registers", "05 03 02 00 00 crc", true},
                                         Reply{"exception", "05 83 02 crc", true},
                                         Reply{"another_address", "06 03 02 00 00 crc", false},
                                         Reply{"broadcast_address", "00 03 02 00 00 crc", false},
                                         Reply{"bad_checksum", "05 03 02 00 00 12 34", false},
                                         Reply{"two_bytes", "05 03", false}),
                         [](const testing::TestParamInfo<Reply>& info) { return std::string(info.param.name); });

TEST(Search, PlanTriesTheCurrentSettingsFirstThenTheCommonSpeeds) {
  EXPECT_EQ(Check::SearchPlan("9600,n,8,2", false), std::vector<std::string>{"9600,n,8,2"});
  EXPECT_EQ(Check::SearchPlan("19200,e,8,1", true),
            (std::vector<std::string>{"19200,e,8,1", "9600,e,8,1", "38400,e,8,1", "57600,e,8,1", "115200,e,8,1",
                                      "4800,e,8,1"}));
  EXPECT_EQ(Check::SearchPlan("1200,n,8,2", true).size(), 7U);
  EXPECT_EQ(Check::SearchPlan("скорость", true), std::vector<std::string>{"скорость"});
  EXPECT_EQ(Check::SearchPlan("", true), std::vector<std::string>{""});
}

TEST(Search, ProgressNamesTheAddressAndSpeed) {
  SearchBench b;
  b.Start(false);
  EXPECT_EQ(Check::SearchProgressText(b.search), "Адрес 1 из 127");
  for (int i = 0; i < 40; ++i) b.Tick();
  const std::string text = Check::SearchProgressText(b.search);
  EXPECT_NE(text, "Адрес 1 из 127");
  EXPECT_EQ(text.rfind("Адрес ", 0), 0U);
  EXPECT_EQ(Check::SearchSpeedText(b.search), "9600");
  ASSERT_TRUE(b.RunToEnd());
  EXPECT_EQ(Check::SearchProgressText(b.search), "Адрес 127 из 127");
}

}  // namespace
