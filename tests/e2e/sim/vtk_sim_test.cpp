// End-to-end tests of vtk_sim: the simulator on one end of a socat pseudo-terminal
// pair, a master (libmodbus, raw frames or mbpoll) on the other.
#include "tests/support/frame_crc.h"
#include "tests/support/hex.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include <modbus/modbus.h>

using namespace Tests::Support;

namespace {

// The status block as the simulator starts: versions 1.2 and 2.3.
const Bytes kStatusBlockReply = Hex("01 03 10 00 00 00 00 00 00 00 00 00 00 00 00 01 02 02 03");

// The reply part of a frame: everything but the checksum.
Bytes Body(const Bytes& frame) { return frame.size() < 2 ? frame : Bytes(frame.begin(), frame.end() - 2); }

std::string RunAndRead(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

class VtkSim : public ::testing::Test, protected SimOnPty {
 protected:
  void Start(std::vector<std::string> options = {}, bool stdinOpen = true) {
    const std::string why = SimOnPty::Start(std::move(options), stdinOpen);
    ASSERT_TRUE(why.empty()) << why;
  }

  // A libmodbus master on the master end.
  modbus_t* ConnectModbus() {
    modbus_t* ctx = modbus_new_rtu(pty.Master().c_str(), 9600, 'N', 8, 2);
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 0, 500'000);
    if (modbus_connect(ctx) == -1) {
      modbus_free(ctx);
      return nullptr;
    }
    return ctx;
  }

  void ExpectNoReply(const Bytes& frame) {
    const Bytes sent = WithCrc(frame);
    master->Send(sent);
    EXPECT_TRUE(sim->Next([&](const LogLine& l) { return l.tag == "RX" && l.rest == ToHex(sent); }));
    EXPECT_EQ(ToHex(master->Receive(100ms)), "");
  }
};

using ModbusPtr = std::unique_ptr<modbus_t, void (*)(modbus_t*)>;
void CloseModbus(modbus_t* ctx) {
  modbus_close(ctx);
  modbus_free(ctx);
}

TEST_F(VtkSim, LibmodbusReadsTheStatusBlock) {
  Start({"--inputs", "0x21", "--status", "0x1234"});
  ModbusPtr ctx(ConnectModbus(), CloseModbus);
  ASSERT_TRUE(ctx);
  std::array<uint16_t, 8> regs{};
  ASSERT_EQ(modbus_read_registers(ctx.get(), 200, 8, regs.data()), 8) << modbus_strerror(errno);
  EXPECT_EQ(regs, (std::array<uint16_t, 8>{0x21, 0x1234, 0, 0, 0, 0, 0x0102, 0x0203}));
}

TEST_F(VtkSim, LibmodbusWritesOutputsTransactionAndAnalogAndReadsThemBack) {
  Start();
  ModbusPtr ctx(ConnectModbus(), CloseModbus);
  ASSERT_TRUE(ctx);
  const uint16_t outputs = 0x0201;
  ASSERT_EQ(modbus_write_registers(ctx.get(), 202, 1, &outputs), 1) << modbus_strerror(errno);  // function 16
  ASSERT_EQ(modbus_write_register(ctx.get(), 203, 7), 1) << modbus_strerror(errno);             // function 6
  const std::array<uint16_t, 2> analog{0x8000, 0xFFFF};
  ASSERT_EQ(modbus_write_registers(ctx.get(), 204, 2, analog.data()), 2) << modbus_strerror(errno);
  std::array<uint16_t, 4> regs{};
  ASSERT_EQ(modbus_read_registers(ctx.get(), 202, 4, regs.data()), 4) << modbus_strerror(errno);
  EXPECT_EQ(regs, (std::array<uint16_t, 4>{0x0201, 7, 0x8000, 0xFFFF}));
}

TEST_F(VtkSim, RawFramesGetTheirReplies) {
  // The tool's own examples, checksum included, as they go on the line.
  EXPECT_EQ(ToHex(WithCrc(Hex("01 64 00 0A 01"))), "01 64 00 0A 01 C1 90");
  EXPECT_EQ(ToHex(WithCrc(Hex("01 65 00 0A 01 05"))), "01 65 00 0A 01 05 AC 53");

  struct Case {
    const char* what;
    const char* request;  // without checksum
    const char* reply;    // without checksum
  };
  // In order: the memory write changes what the later read returns.
  const Case cases[] = {
      {"status poll", "01 03 00 C8 00 08", "01 03 10 00 00 00 00 00 00 00 00 00 00 00 00 01 02 02 03"},
      {"transaction write", "01 06 00 CB 00 01", "01 06 00 CB 00 01"},
      {"outputs write", "01 10 00 CA 00 01 02 03 FF", "01 10 00 CA 00 01"},
      {"outputs read", "01 03 00 CA 00 01", "01 03 02 03 FF"},
      {"read past the block", "01 03 00 C8 00 09", "01 83 02"},
      {"read below the block", "01 03 00 C7 00 01", "01 83 02"},
      {"read of no register", "01 03 00 C8 00 00", "01 83 03"},
      {"write of the inputs", "01 06 00 C8 00 01", "01 86 02"},
      {"write of a version", "01 10 00 CE 00 01 02 00 00", "01 90 02"},
      {"write with a wrong byte count", "01 10 00 CA 00 01 04 00 00 00 00", "01 90 03"},
      {"function 4", "01 04 00 C8 00 01", "01 84 01"},
      {"function 0x41", "01 41 00", "01 C1 01"},
      {"stored address", "01 64 00 0A 01", "01 64 00 0A 01 01"},
      {"memory write", "01 65 00 0A 01 05", "01 65 00 0A 01 05"},
      {"stored address after the write", "01 64 00 09 03", "01 64 00 09 03 FF 05 FF"},
      {"empty memory write", "01 65 00 0A 00", "01 65 00 0A 00"},
      {"empty memory read", "01 64 00 0A 00", "01 64 00 0A 00"},
      {"last memory byte", "01 64 00 FF 01", "01 64 00 FF 01 FF"},
      {"memory read of 81 bytes", "01 64 00 00 51", "01 E4 03"},
      {"memory read past 255", "01 64 00 FF 02", "01 E4 02"},
      {"memory read at 256", "01 64 01 00 00", "01 E4 02"},
      {"memory write shorter than its count", "01 65 00 0A 02 05", "01 E5 03"},
      {"memory read with an extra byte", "01 64 00 0A 01 00", "01 E4 03"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes reply = master->Exchange(Hex(c.request));
    EXPECT_EQ(ToHex(Body(reply)), c.reply);
    EXPECT_TRUE(CrcOk(reply));
  }
}

TEST_F(VtkSim, MemoryReadsUpTo80BytesAndWritesUpTo80) {
  Start();
  Bytes write = Hex("01 65 00 20 50");
  for (int i = 0; i < 80; ++i) write.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(Body(master->Exchange(write)), write);

  const Bytes read = master->Exchange(Hex("01 64 00 00 50"));
  ASSERT_EQ(read.size(), 5u + 80u + 2u);
  EXPECT_EQ(ToHex(Bytes(read.begin(), read.begin() + 5)), "01 64 00 00 50");
  EXPECT_EQ(read[5 + 10], 1) << "stored Modbus address";
  EXPECT_EQ(read[5 + 0x1F], 0xFF) << "erased cell";
  EXPECT_EQ(read[5 + 0x20], 0);
  EXPECT_EQ(read[5 + 0x4F], 0x2F);
  EXPECT_TRUE(CrcOk(read));

  write = Hex("01 65 00 00 51");
  write.resize(write.size() + 81, 0);
  EXPECT_EQ(ToHex(Body(master->Exchange(write))), "01 E5 03");
}

TEST_F(VtkSim, AnswersOnlyItsOwnAddressAndNeverABroadcast) {
  Start({"--address", "5"});
  ExpectNoReply(Hex("00 06 00 CA 00 07"));  // broadcast
  ExpectNoReply(Hex("01 03 00 C8 00 01"));  // another slave
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("05 03 00 CA 00 01")))), "05 03 02 00 00") << "broadcast not executed";
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("05 64 00 0A 01")))), "05 64 00 0A 01 05");
}

TEST_F(VtkSim, FramesWithABadChecksumOrTooShortAreIgnored) {
  Start();
  master->Send(Hex("01 03 00 C8 00 08 00 00"));
  const auto bad = sim->Next("BAD");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->rest, "01 03 00 C8 00 08 00 00");
  EXPECT_EQ(ToHex(master->Receive(100ms)), "");
  master->Send(Hex("01 03"));
  EXPECT_TRUE(sim->Next("BAD"));
  EXPECT_EQ(ToHex(master->Receive(100ms)), "");
  EXPECT_EQ(Body(master->Exchange(Hex("01 03 00 C8 00 08"))), kStatusBlockReply);
}

TEST_F(VtkSim, StandardInputSetsInputsVersionsAndRegisters) {
  Start();
  ASSERT_TRUE(sim->Command("inputs 0x3F"));
  ASSERT_TRUE(sim->Command("status 17"));
  ASSERT_TRUE(sim->Command("version-protocol 2.5"));
  ASSERT_TRUE(sim->Command("version-software 1.10"));
  ASSERT_TRUE(sim->Command("register 205 0xBEEF"));
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("01 03 00 C8 00 08")))),
            "01 03 10 00 3F 00 11 00 00 00 00 00 00 BE EF 02 05 01 0A");
  EXPECT_FALSE(sim->Command("inputs lots"));
  EXPECT_FALSE(sim->Command("teleport on"));
  EXPECT_FALSE(sim->Command("register 208 1"));
}

TEST_F(VtkSim, IoVariantKeepsItsVersionsIn204And205) {
  Start({"--io"});
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("01 03 00 C8 00 06")))), "01 03 0C 00 00 00 00 00 00 00 00 01 02 02 03");
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("01 03 00 C8 00 08")))), "01 83 02");
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("01 06 00 CC 00 01")))), "01 86 02");
}

TEST_F(VtkSim, CorruptInvertsTheChecksumOfEveryNthReply) {
  Start();
  ASSERT_TRUE(sim->Command("corrupt 2"));
  const Bytes request = Hex("01 03 00 C8 00 08");
  const Bytes first = master->Exchange(request);
  const Bytes second = master->Exchange(request);
  const Bytes third = master->Exchange(request);
  EXPECT_TRUE(CrcOk(first));
  EXPECT_FALSE(CrcOk(second));
  EXPECT_EQ(Body(second), kStatusBlockReply);
  EXPECT_TRUE(CrcOk(third));
}

TEST_F(VtkSim, DropWithholdsEveryNthReply) {
  Start({"--drop", "2"});
  const Bytes request = Hex("01 06 00 CB 00 09");
  EXPECT_EQ(Body(master->Exchange(request)), request);
  master->Send(WithCrc(request));
  EXPECT_EQ(ToHex(master->Receive(150ms)), "");
  const auto dropped = sim->Next("DROP");
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->rest, ToHex(WithCrc(request)));
  EXPECT_EQ(Body(master->Exchange(request)), request);
}

// The gaps a split or a delay keep are measured in tests/e2e/timing.
TEST_F(VtkSim, SplitSendsTheReplyInTwoParts) {
  Start();
  ASSERT_TRUE(sim->Command("split 80"));
  const Bytes reply = master->Exchange(Hex("01 03 00 C8 00 08"), 300ms);
  EXPECT_EQ(Body(reply), kStatusBlockReply);
  EXPECT_TRUE(CrcOk(reply));
  const auto part1 = sim->Next("TX");
  const auto part2 = sim->Next("TX");
  ASSERT_TRUE(part1 && part2);
  EXPECT_EQ(part1->rest + " " + part2->rest, ToHex(reply));
}

TEST_F(VtkSim, DelayedReplyComesWhole) {
  Start({"--delay", "150"});
  const Bytes reply = master->Exchange(Hex("01 03 00 CA 00 01"));
  EXPECT_EQ(ToHex(Body(reply)), "01 03 02 00 00");
}

TEST_F(VtkSim, WrongAddressAndWrongFunctionKeepAValidChecksum) {
  Start({"--wrong-address"});
  Bytes reply = master->Exchange(Hex("01 03 00 CA 00 01"));
  EXPECT_EQ(ToHex(Body(reply)), "02 03 02 00 00");
  EXPECT_TRUE(CrcOk(reply));
  ASSERT_TRUE(sim->Command("wrong-address off"));
  ASSERT_TRUE(sim->Command("wrong-function on"));
  reply = master->Exchange(Hex("01 03 00 CA 00 01"));
  EXPECT_EQ(ToHex(Body(reply)), "01 04 02 00 00");
  EXPECT_TRUE(CrcOk(reply));
}

TEST_F(VtkSim, ExceptionFaultRefusesEveryRequestUntilOff) {
  Start({"--exception", "4"});
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("01 03 00 C8 00 08")))), "01 83 04");
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("01 64 00 0A 01")))), "01 E4 04");
  ASSERT_TRUE(sim->Command("exception off"));
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("01 64 00 0A 01")))), "01 64 00 0A 01 01");
}

TEST_F(VtkSim, NoiseBurstGoesOutOnceBeforeTheNextReply) {
  Start();
  ASSERT_TRUE(sim->Command("noise 5"));
  const Bytes request = Hex("01 03 00 CA 00 01");
  const Bytes noisy = master->Exchange(request);
  ASSERT_EQ(noisy.size(), 5u + 7u);
  EXPECT_EQ(ToHex(Body(Bytes(noisy.begin() + 5, noisy.end()))), "01 03 02 00 00");
  const auto noise = sim->Next("NOISE");
  ASSERT_TRUE(noise);
  EXPECT_EQ(noise->rest, ToHex(Bytes(noisy.begin(), noisy.begin() + 5)));
  EXPECT_EQ(ToHex(Body(master->Exchange(request))), "01 03 02 00 00");
}

TEST_F(VtkSim, SilenceAnswersNothingUntilOff) {
  Start({"--silence"});
  ExpectNoReply(Hex("01 06 00 CB 00 05"));
  ASSERT_TRUE(sim->Command("silence off"));
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("01 03 00 CB 00 01")))), "01 03 02 00 00") << "silent means not executed";
}

TEST_F(VtkSim, FaultsOffClearsEveryFault) {
  Start({"--silence", "--corrupt", "1", "--wrong-function", "--exception", "3"});
  ASSERT_TRUE(sim->Command("faults off"));
  const Bytes reply = master->Exchange(Hex("01 03 00 CA 00 01"));
  EXPECT_EQ(ToHex(Body(reply)), "01 03 02 00 00");
  EXPECT_TRUE(CrcOk(reply));
}

TEST_F(VtkSim, SurvivesGarbageAndRandomFrames) {
  Start();
  std::mt19937 random(7);
  Bytes garbage(600);
  for (auto& b : garbage) b = static_cast<uint8_t>(random());
  master->Send(garbage);
  EXPECT_TRUE(sim->Next("BAD"));
  master->Receive(50ms);

  const uint8_t functions[] = {3, 6, 16, 100, 101, 0, 0x83, 255};
  for (int i = 0; i < 40; ++i) {
    Bytes frame{1, functions[random() % std::size(functions)]};
    const size_t extra = random() % 12;
    for (size_t k = 0; k < extra; ++k)
      frame.push_back(static_cast<uint8_t>(random() % 4 == 0 ? random() : random() % 3));
    const Bytes reply = master->Exchange(frame, 10ms);
    SCOPED_TRACE(ToHex(frame));
    ASSERT_GE(reply.size(), 5u);
    EXPECT_TRUE(CrcOk(reply));
    EXPECT_EQ(reply[0], 1);
  }
  EXPECT_EQ(Body(master->Exchange(Hex("01 03 00 C8 00 08"))).size(), kStatusBlockReply.size());
}

TEST_F(VtkSim, EndOfStandardInputKeepsItServingAndSigtermEndsIt) {
  Start({}, false);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ToHex(Body(master->Exchange(Hex("01 03 00 CA 00 01")))), "01 03 02 00 00");
  sim->Signal(SIGTERM);
  EXPECT_EQ(sim->Wait(), 0);
  const auto exit = sim->Next("INFO");
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->rest, "exit");
}

TEST_F(VtkSim, QuitCommandEndsIt) {
  Start();
  ASSERT_TRUE(sim->Command("quit"));
  EXPECT_EQ(sim->Wait(), 0);
}

// Idle, the simulator blocks until a byte or a command comes: every look at its
// state finds it asleep. A loop that polls instead is running or runnable at most
// looks, however busy the machine.
TEST_F(VtkSim, IdleSimulatorSleeps) {
  Start();
  ASSERT_TRUE(sim->Command("faults off"));
  auto state = [this] {
    std::ifstream stat("/proc/" + std::to_string(sim->Pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
  };
  // Once it has gone to sleep after its last event, it stays asleep.
  for (int i = 0; i < 10000 && state() != 'S'; ++i) std::this_thread::sleep_for(1ms);
  std::string states;
  for (int i = 0; i < 50; ++i) {
    states += state();
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(states.find_first_not_of('S'), std::string::npos) << states;
}

TEST(VtkSimCommandLine, HelpListsOptionsAndCommands) {
  const std::string help = RunAndRead(std::string(VTK_SIM_PATH) + " --help");
  for (const char* word : {"--settings",
                           "--address",
                           "--io",
                           "--silence",
                           "--drop",
                           "--corrupt",
                           "--delay",
                           "--split",
                           "--exception",
                           "--noise",
                           "--wrong-address",
                           "--wrong-function",
                           "--inputs",
                           "version-protocol",
                           "version-software",
                           "--turnaround",
                           "--echo",
                           "--pace",
                           "turnaround MS",
                           "echo on|off",
                           "pace on|off",
                           "quit",
                           "RX",
                           "TX",
                           "BAD",
                           "ECHO",
                           "COLLISION"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST(VtkSimCommandLine, RefusesBadOptions) {
  EXPECT_NE(std::system((std::string(VTK_SIM_PATH) + " --settings 9600,x,8,2 /dev/null 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((std::string(VTK_SIM_PATH) + " --address 0 /dev/null 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((std::string(VTK_SIM_PATH) + " --drop many /dev/null 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((std::string(VTK_SIM_PATH) + " 2>/dev/null").c_str()), 0);
}

// The tool's reading of the text, narrowed to what libmodbus and termios set up.
TEST(VtkSimCommandLine, ReadsTheSettingsAsTheToolDoesWithinWhatTheLineCanDo) {
  struct SettingsCase {
    const char* text;
    bool accepted;
  };
  const SettingsCase cases[] = {
      {"9600,n,8,2", true},         {"230400,E,7,1", true},  {"1200,o,5,1", true},
      {" 9600 , n , 8 , 2 ", true},  // blanks around fields, as in the configuration file
      {"09600,n,8,2", true},        {"9600,x,8,2", false},   {"0x2580,n,8,2", false},
      {"9600,n,08,2", false},       {"9601,n,8,2", false},    // not a termios speed
      {"300,n,8,2", false},         {"9600,m,8,2", false},    // libmodbus has no mark or space parity
      {"9600,s,8,2", false},        {"9600,n,8,1.5", false},  // termios has no 1.5 stop bits
  };
  for (const auto& c : cases) {
    // /dev/null takes no line settings, so an accepted text ends at the opening.
    const std::string out = RunAndRead(std::string(VTK_SIM_PATH) + " --settings '" + c.text + "' /dev/null 2>&1");
    EXPECT_EQ(out.find("bad settings") == std::string::npos, c.accepted) << c.text << ": " << out;
  }
}

TEST_F(VtkSim, MbpollReadsTheStatusBlock) {
  if (std::system("command -v mbpoll >/dev/null 2>&1") != 0) GTEST_SKIP() << "mbpoll is not installed";
  Start({"--inputs", "33"});
  const std::string out =
      RunAndRead("mbpoll -m rtu -a 1 -b 9600 -P none -s 2 -0 -r 200 -c 8 -1 -o 1 " + pty.Master() + " 2>&1");
  EXPECT_NE(out.find("[200]: \t33"), std::string::npos) << out;
  EXPECT_NE(out.find("[206]: \t258"), std::string::npos) << out;
  EXPECT_NE(out.find("[207]: \t515"), std::string::npos) << out;
}

}  // namespace
