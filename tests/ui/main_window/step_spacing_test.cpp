// The spacing of exchange steps, owned by the window's clock: a tick that comes
// too soon after the step before is skipped, whether the machine was busy (ticks
// bunched after a stall) or the last frame is still on a slow line.
#include <QTimer>

#include "exchange/request_ring.h"
#include "port/step_spacing.h"
#include "tests/ui/main_window/window_fixture.h"

namespace Tests::Ui {
namespace {

struct SpacingCase {
  const char* settings;
  int32_t bytes;
  int64_t us;
};

TEST(StepSpacing, FloorOrFrameTimePlusThreeAndAHalfCharacters) {
  const SpacingCase cases[] = {
      {"9600,n,8,2", 8, 40'000},      // a status poll: 13.2 ms on the line, the floor holds
      {"9600,n,8,2", 49, 60'165},     // 52.5 characters of 11 bits (1146 us each, rounded up)
      {"1200,n,8,2", 8, 105'421},     // 11.5 characters of 11 bits
      {"1200,e,7,1", 8, 95'841},      // 10 bits a character
      {"300,o,8,1.5", 8, 440'841},    // 12.5 bits a character
      {"115200,n,8,1", 261, 40'000},  // fast line, longest frame
      {"9600,n,8,2", 0, 40'000},      // nothing sent (closed port)
  };
  for (const SpacingCase& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " / " + std::to_string(c.bytes));
    const auto line = Module2::ParseLineSettings(c.settings);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(Port::MinStepSpacingUs(Port::CharacterUs(*line), c.bytes), c.us);
  }
  EXPECT_EQ(Port::MinStepSpacingUs(0, 49), Port::kMinStepSpacingUs);  // a line of unknown speed
}

class SpacingTest : public WindowTest {
 protected:
  // Loaded with the given line settings, the timer stopped, the clock the test's.
  Gui::frm_main& Start(const std::string& settings) {
    WriteConfig("[PC config]\nCOM=1\nCOMSettings=" + settings + "\n");
    Gui::frm_main& w = Make();
    EXPECT_TRUE(w.Load());
    Access::Clock(w).stop();
    w.SetClock([this] { return nowUs; });
    port.characterUs = Port::CharacterUs(*Module2::ParseLineSettings(settings));
    return w;
  }
  // Ticks at the given times (ms); the number of frames sent after each.
  std::vector<size_t> TickAt(Gui::frm_main& w, const std::vector<int64_t>& ms) {
    std::vector<size_t> sent;
    for (const int64_t t : ms) {
      nowUs = t * 1000;
      w.OnTimerTick();
      sent.push_back(port.written.size());
    }
    return sent;
  }

  int64_t nowUs = 0;
};

TEST_F(SpacingTest, TicksFiveMillisecondsApartRunOneStep) {
  Gui::frm_main& w = Start("9600,n,8,2");
  // A stall let the ticks pile up: only the first of them steps; the next request
  // goes out when the silent controller's reply is due (the 8-byte request, its
  // frame gap, a character and the 30 ms reply timeout: 44.4 ms), and never within
  // 40 ms of the request before.
  EXPECT_EQ(TickAt(w, {0, 5, 10, 15, 20, 25, 30, 35, 39}), (std::vector<size_t>{1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(TickAt(w, {40, 45, 80, 130, 180}), (std::vector<size_t>{1, 2, 2, 3, 4}));
  // The wire reads as without the stall: the start-up read, then the idle requests.
  EXPECT_EQ(Tests::Fakes::ToHex(port.written[0]), "01 64 00 0A 01 C1 90");
}

TEST_F(SpacingTest, TicksOnScheduleAllStep) {
  Gui::frm_main& w = Start("9600,n,8,2");
  EXPECT_EQ(TickAt(w, {0, 50, 100, 150, 200, 250}), (std::vector<size_t>{1, 2, 3, 4, 5, 6}));
}

// No answer can come before the request has left and its frame gap has passed: a
// silent controller is judged no sooner than the request's line time, the gap, one
// character and the reply timeout (30 ms).
TEST_F(SpacingTest, ALongFrameOnASlowLineHoldsTheNextStepUntilItsReplyIsDue) {
  struct Case {
    const char* settings;
    std::vector<uint8_t> body;  // function code and data of the queued request
    int64_t quietMs;            // the first tick that may step after it
  };
  std::vector<uint8_t> memoryWrite{0x65, 0x00, 0x0A, 42};  // 42 data bytes: a 49-byte frame
  memoryWrite.resize(4 + 42, 0x55);
  const Case cases[] = {
      {"9600,n,8,2", memoryWrite, 92},  // 56.2 ms on the line, the gap and a character (5.2 ms), 30 ms
      {"1200,n,8,2", {0x03, 0x00, 0xC8, 0x00, 0x08}, 145},  // a poll, its gap and a character: 114.6 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    window.reset();
    port = {};
    Gui::frm_main& w = Start(c.settings);
    Modbus::TxQueue& q = Ring();
    Modbus::DropPending(Exchange());  // drop the start-up read
    std::vector<uint8_t> slot{0};
    slot.insert(slot.end(), c.body.begin(), c.body.end());
    ASSERT_TRUE(Modbus::PublishRequest(q, slot));

    EXPECT_EQ(TickAt(w, {0}), (std::vector<size_t>{1}));
    EXPECT_EQ(port.written[0].size(), c.body.size() + 3);
    EXPECT_EQ(TickAt(w, {50, c.quietMs - 1, c.quietMs}), (std::vector<size_t>{1, 1, 2}));
    // Unanswered, the same long frame goes out again and holds the line as long.
    EXPECT_EQ(port.written[1], port.written[0]);
    EXPECT_EQ(TickAt(w, {2 * c.quietMs - 1, 2 * c.quietMs}), (std::vector<size_t>{2, 3}));
  }
}

TEST_F(SpacingTest, TheRunningTimerStepsThroughTheGuard) {
  Gui::frm_main& w = Start("9600,n,8,2");
  // The real timer with a clock that never moves: only its first tick may step.
  Access::Clock(w).start();
  ASSERT_TRUE(WaitUntil([&] { return !port.written.empty(); }));
  int ticks = 0;
  QObject::connect(&Access::Clock(w), &QTimer::timeout, [&ticks] { ++ticks; });
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(port.written.size(), 1u);
}

}  // namespace
}  // namespace Tests::Ui
