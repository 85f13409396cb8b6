#include <gtest/gtest.h>

#include <array>
#include <string>

#include "exchange/status_texts.h"
#include "tests/fakes/engine_fixture.h"

namespace {

using Tests::Fakes::Engine;

// Status block of the full controller: inputs, status, outputs, transaction,
// two analog outputs, protocol and software versions.
std::string StatusBlock(const std::string& inputs, const std::string& protocol, const std::string& software) {
  return "01 03 10 " + inputs + " 00 00 00 00 00 07 00 00 00 00 " + protocol + " " + software;
}

TEST(DecodeReply, VersionsAreWrittenWithTheirBlanksAndALeadingZeroForSmallMinors) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {{"02 05", "2 .05 "}, {"02 0C", "2 .12 "}, {"01 00", "1 .00 "},
                        {"01 09", "1 .09 "}, {"01 0A", "1 .10 "}, {"FF FF", "255 .255 "}};
  for (const Case& c : cases) {
    Engine e;
    e.Step();
    e.StepWithReply(StatusBlock("00 00", c.bytes, "03 01"));
    EXPECT_EQ(e.window.protocolVersion, c.text);
    EXPECT_EQ(e.window.softwareVersion, "3 .01 ");
  }
}

TEST(DecodeReply, InputsFollowTheLowSixBitsOfRegister200) {
  using Inputs = std::array<bool, 6>;
  const std::pair<const char*, Inputs> cases[] = {
      {"FF 21", {true, false, false, false, false, true}},  // bits 6..15 ignored
      {"00 1E", {false, true, true, true, true, false}},    // every input turns off as well as on
      {"FF C0", {false, false, false, false, false, false}}, {"00 3F", {true, true, true, true, true, true}},
      {"00 00", {false, false, false, false, false, false}},
  };
  // One engine through the whole table: each reply must set every indicator anew.
  Engine e;
  e.window.inputs = {true, false, true, false, true, false};
  e.Step();
  for (const auto& [bytes, inputs] : cases) {
    SCOPED_TRACE(bytes);
    e.StepWithReply(StatusBlock(bytes, "02 05", "01 0A"));
    EXPECT_EQ(e.window.inputs, inputs);
    e.Step();  // the transaction write goes unanswered
    e.StepWithReply("01 06 00 CB 00 01");
  }
}

TEST(DecodeReply, ReducedProgramTakesVersionsFromIndicesFourAndFive) {
  Engine e(Modbus::kIoVariant);
  e.Step();
  e.StepWithReply("01 03 0C 00 01 00 00 00 00 00 07 02 05 01 0A");
  EXPECT_EQ(e.window.protocolVersion, "2 .05 ");
  EXPECT_EQ(e.window.softwareVersion, "1 .10 ");
}

// A short function-3 reply is still read as the status block, at fixed entries:
// the versions come from bytes an earlier reply left in the buffer.
TEST(DecodeReply, StatusBlockReadsStaleEntriesPastAShortReply) {
  Engine e;
  e.Step();
  e.StepWithReply(StatusBlock("00 00", "02 05", "01 0A"));
  e.StepWithReply("01 06 00 CB 00 01");
  e.StepWithReply("01 03 04 00 01 00 00");
  EXPECT_EQ(e.window.protocolVersion, "2 .05 ");
  EXPECT_EQ(e.window.inputs[0], true);
}

TEST(DecodeReply, OneRegisterReplyIsAlwaysTheDiscreteOutputs) {
  struct Case {
    const char* word;
    std::array<bool, 10> outputs;
  };
  const Case cases[] = {
      {"02 01", {true, false, false, false, false, false, false, false, false, true}},
      {"00 05", {true, false, true, false, false, false, false, false, false, false}},
      {"FC 00", {}},  // bits 10..15 ignored
      {"03 FF", {true, true, true, true, true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    Engine e;
    e.window.outputs.fill(true);
    e.Step();
    e.StepWithReply(std::string("01 03 02 ") + c.word);
    EXPECT_EQ(e.window.outputs, c.outputs) << c.word;
    EXPECT_EQ(e.window.protocolVersion, "-");
  }
}

TEST(DecodeReply, MemoryReplyFillsTheParameterBoxGreen) {
  struct Case {
    const char* request;
    const char* reply;
    const char* text;
  };
  const Case cases[] = {{"64 00 0A 01", "01 64 00 0A 01 05", "5 "},
                        {"65 00 0A 01 FF", "01 65 00 0A 01 FF", "255 "},
                        {"64 00 0A 01", "01 64 00 0A 01 00", "0 "}};
  for (const Case& c : cases) {
    Engine e;
    e.Ask(c.request);
    e.StepWithReply(c.reply);
    EXPECT_EQ(e.window.params[0].text, c.text);
    EXPECT_EQ(e.window.params[0].color, Math::kColorGreen);
  }
}

class LargerTable : public ::testing::Test {
 protected:
  LargerTable() {
    e.params = {{1, 1, 10}, {2, 0.5, 11}, {1, 1, 13}};
    e.window.params.resize(3);
  }
  Engine e;
};

TEST_F(LargerTable, DataBytesFillTheBoxesInTableOrder) {
  e.Ask("64 00 0A 04");
  e.StepWithReply("01 64 00 0A 04 07 FF FF 09");
  EXPECT_EQ(e.window.params[0].text, "7 ");
  EXPECT_EQ(e.window.params[1].text, "-0.5 ");  // two bytes are signed: -1 × 0.5
  EXPECT_EQ(e.window.params[2].text, "9 ");
}

TEST_F(LargerTable, ReplyAtAnotherEntrysAddressStartsThere) {
  e.Ask("65 00 0B 02 00 08");
  e.StepWithReply("01 65 00 0B 02 00 08");
  EXPECT_EQ(e.window.params[0].text, "");
  EXPECT_EQ(e.window.params[1].text, "4 ");
  EXPECT_EQ(e.window.params[2].text, "");
}

TEST_F(LargerTable, UnknownAddressChangesNothing) {
  e.Ask("64 00 0C 01");
  e.StepWithReply("01 64 00 0C 01 05");
  for (const auto& box : e.window.params) EXPECT_EQ(box.text, "");
}

TEST_F(LargerTable, ByteCountBeyondTheTableStopsAtTheLastEntry) {
  e.Ask("64 00 0A 04");
  e.StepWithReply("01 64 00 0A FF 01 00 02 03");  // claims 255 bytes
  EXPECT_EQ(e.window.params[2].text, "3 ");
  EXPECT_EQ(e.window.status, Modbus::kTextLinkUp);
}

TEST(DecodeReply, ExceptionCodeIsAppendedOncePerReply) {
  Engine e;
  e.Step();
  e.StepWithReply("01 83 02");
  EXPECT_EQ(e.window.status, std::string(Modbus::kTextLinkUp) + " Нарушение протокола, код: 2");
  e.StepWithReply("01 86 01");  // to the transaction write
  EXPECT_EQ(e.window.status, std::string(Modbus::kTextLinkUp) + " Нарушение протокола, код: 1");
  e.StepWithReply(StatusBlock("00 00", "02 05", "01 0A"));
  EXPECT_EQ(e.window.status, Modbus::kTextLinkUp);
}

TEST(DecodeReply, WriteRepliesLeaveEveryFieldUnchanged) {
  Engine e;
  e.Step();
  const Tests::Fakes::FakeMainWindow before = e.window;
  for (const char* reply : {"01 06 00 CB 00 01", "01 10 00 CA 00 01", "01 10 00 CC 00 01", "01 2B 0E"}) {
    e.StepWithReply(reply);
  }
  EXPECT_EQ(e.window.outputs, before.outputs);
  EXPECT_EQ(e.window.inputs, before.inputs);
  EXPECT_EQ(e.window.protocolVersion, before.protocolVersion);
  EXPECT_EQ(e.window.params[0].text, before.params[0].text);
}

}  // namespace
