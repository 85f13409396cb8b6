#include "config/config_io.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "tests/fakes/scripted_message_boxes.h"
#include "tests/unit/config/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Module2::Answer;
using Module2::Buttons;
using Module2::PortConfig;

const char* const kTitle = "Ошибка открытия файла ";
const char* const kReadError = "Ошибка открытия файла тп.ini для чтения\r\n";
const char* const kSaveError = "Ошибка открытия файла тп.ini для записи";

struct RecordingView final : Module2::ConfigView {
  std::vector<std::string> statuses;
  int32_t slaveIndex = -1;
  bool slaveIndexFails = false;

  void ShowStatusNow(const std::string& text) override { statuses.push_back(text); }
  int32_t SlaveListIndex() const override {
    if (slaveIndexFails) throw std::runtime_error("list gone");
    return slaveIndex;
  }
};

// Runs an action when a box comes up (the user fixing the cause), then answers.
struct FixingMessageBoxes final : Module2::MessageBoxes {
  std::function<void()> fix;
  Answer answer = Answer::Retry;
  int asked = 0;
  Answer AskError(Buttons, const std::string&, const std::string&) override {
    ++asked;
    if (fix) fix();
    fix = nullptr;
    return asked == 1 ? answer : Answer::Cancel;
  }
};

class ConfigIo : public Tests::Config::TempFolderTest {
 protected:
  PortConfig config;
  RecordingView view;
  Tests::Fakes::ScriptedMessageBoxes boxes;
};

TEST_F(ConfigIo, FirstStartCreatesTheFileAndReadsNothing) {
  config.PortNumber = 9;

  Module2::ReadConfig(config, Dir(), view, boxes);

  EXPECT_EQ(config.PortNumber, 1);
  EXPECT_EQ(config.PortSettings, std::nullopt);
  EXPECT_EQ(Take(IniPath()), "[PC config]\r\nCOM=1\r\nReplyTimeoutMs=30\r\n[GLN config]\r\nMBSLAD=-1\r\n");
  EXPECT_EQ(view.statuses, (std::vector<std::string>{"Сохранение конфигурации", "", ""}));
  EXPECT_TRUE(boxes.asked.empty());

  // The next start reads the file it left.
  Module2::ReadConfig(config, Dir(), view, boxes);
  EXPECT_EQ(config.PortNumber, 1);
  EXPECT_EQ(config.PortSettings, "9600,n,8,2");
  EXPECT_EQ(config.ReplyTimeoutMs, 30);
  EXPECT_EQ(view.statuses.back(), "");
}

TEST_F(ConfigIo, ReadsWhatTheFileHoldsAndDefaultsWhatItLacks) {
  const struct {
    const char* name;
    std::string file;
    uint8_t port;
    const char* settings;
  } cases[] = {
      {"both keys", "[PC config]\r\nCOM=3\r\nCOMSettings=19200,e,8,1\r\n", 3, "19200,e,8,1"},
      {"empty file", "", 1, "9600,n,8,2"},
      {"empty section", "[PC config]\r\n[GLN config]\r\nMBSLAD=4\r\n", 1, "9600,n,8,2"},
      {"no COM", "[PC config]\r\nCOMSettings=4800,o,7,1\r\n", 1, "4800,o,7,1"},
      {"no COMSettings", "[PC config]\r\nCOM=255\r\n", 255, "9600,n,8,2"},
      {"COM 0 accepted", "[PC config]\r\nCOM=0\r\n", 0, "9600,n,8,2"},
      {"blanks around", "[PC config]\nCOM =  7 \t\nCOMSettings = 9600,n,8,2 \n", 7, "9600,n,8,2"},
      {"leading zeros", "[PC config]\r\nCOM=007\r\n", 7, "9600,n,8,2"},
      {"empty settings are text", "[PC config]\r\nCOMSettings=\r\n", 1, ""},
      {"254 characters at most", "[PC config]\r\nCOMSettings=" + std::string(300, 's') + "\r\n", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(IniPath(), c.file);
    config = PortConfig{};
    view.statuses.clear();

    Module2::ReadConfig(config, Dir(), view, boxes);

    EXPECT_EQ(config.PortNumber, c.port);
    EXPECT_EQ(config.PortSettings, c.settings ? std::string(c.settings) : std::string(254, 's'));
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"Чтение конфигурации", ""}));
    EXPECT_TRUE(boxes.asked.empty());
  }
}

// "ReplyTimeoutMs" is optional: what does not read as whole milliseconds in
// 10..10000 reads as the default, asks nothing, and is replaced by the value in
// use on the next save; a value that reads stays as the user wrote it.
TEST_F(ConfigIo, ReplyTimeoutReadsInRangeOrTheDefaultAndASaveWritesTheValueInUse) {
  const struct {
    const char* name;
    const char* line;  // the key's line in the file, none when null
    int32_t read;
    const char* saved;  // the key's line after a save
  } cases[] = {
      {"absent", nullptr, 30, "ReplyTimeoutMs=30\r\n"},
      {"in range", "ReplyTimeoutMs=80\r\n", 80, "ReplyTimeoutMs=80\r\n"},
      {"lower bound", "ReplyTimeoutMs=10\r\n", 10, "ReplyTimeoutMs=10\r\n"},
      {"upper bound", "ReplyTimeoutMs=10000\r\n", 10000, "ReplyTimeoutMs=10000\r\n"},
      {"blanks and letter case kept", "replytimeoutms =  080 \r\n", 80, "replytimeoutms =  080 \r\n"},
      {"below the range", "ReplyTimeoutMs=9\r\n", 30, "ReplyTimeoutMs=30\r\n"},
      {"above the range", "ReplyTimeoutMs=10001\r\n", 30, "ReplyTimeoutMs=30\r\n"},
      {"empty", "ReplyTimeoutMs=\r\n", 30, "ReplyTimeoutMs=30\r\n"},
      {"not a number", "ReplyTimeoutMs=abc\r\n", 30, "ReplyTimeoutMs=30\r\n"},
      {"with a unit", "ReplyTimeoutMs=80ms\r\n", 30, "ReplyTimeoutMs=30\r\n"},
      {"negative", "ReplyTimeoutMs=-80\r\n", 30, "ReplyTimeoutMs=30\r\n"},
      {"a fraction", "ReplyTimeoutMs=80.5\r\n", 30, "ReplyTimeoutMs=30\r\n"},
      {"too many digits", "ReplyTimeoutMs=99999999999999999999\r\n", 30, "ReplyTimeoutMs=30\r\n"},
  };
  const std::string head = "[PC config]\r\nCOM=3\r\nCOMSettings=9600,n,8,2\r\n";
  const std::string tail = "[GLN config]\r\nMBSLAD=4\r\n";
  view.slaveIndex = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(IniPath(), head + (c.line ? c.line : "") + tail);
    config = PortConfig{};
    config.ReplyTimeoutMs = 555;

    Module2::ReadConfig(config, Dir(), view, boxes);
    EXPECT_EQ(config.ReplyTimeoutMs, c.read);
    EXPECT_EQ(config.PortNumber, 3);

    Module2::SaveConfig(config, Dir(), view, boxes);
    EXPECT_EQ(Take(IniPath()), head + c.saved + tail);
    EXPECT_TRUE(boxes.asked.empty());

    Module2::ReadConfig(config, Dir(), view, boxes);
    EXPECT_EQ(config.ReplyTimeoutMs, c.read) << "the saved file reads the same";
  }
}

// The program reads the file once at start; a value typed into the file while it
// runs is the user's newer word, and a save must not put the old one back.
TEST_F(ConfigIo, ASaveKeepsAReplyTimeoutTypedInWhileTheProgramRan) {
  Put(IniPath(), "[PC config]\r\nCOM=3\r\nCOMSettings=9600,n,8,2\r\n");
  Module2::ReadConfig(config, Dir(), view, boxes);
  ASSERT_EQ(config.ReplyTimeoutMs, 30);
  Put(IniPath(), "[PC config]\r\nCOM=3\r\nCOMSettings=9600,n,8,2\r\nReplyTimeoutMs=120\r\n");

  Module2::SaveConfig(config, Dir(), view, boxes);

  EXPECT_EQ(Take(IniPath()),
            "[PC config]\r\nCOM=3\r\nCOMSettings=9600,n,8,2\r\nReplyTimeoutMs=120\r\n[GLN config]\r\nMBSLAD=-1\r\n");
  Module2::ReadConfig(config, Dir(), view, boxes);
  EXPECT_EQ(config.ReplyTimeoutMs, 120);
}

TEST_F(ConfigIo, BadPortNumberAsksRetryCancelAndCancelLeavesPortOne) {
  for (const char* bad : {"", "abc", "300", "256", "-1", "1.5", "+", "3 4", "0x10", "99999999999999999999"}) {
    SCOPED_TRACE(std::string("COM=") + bad);
    Put(IniPath(), std::string("[PC config]\r\nCOM=") + bad + "\r\nCOMSettings=19200,e,8,1\r\n");
    config = PortConfig{9, "keep", false};
    view.statuses.clear();
    boxes.asked.clear();
    boxes.answers = {Answer::Retry, Answer::Cancel};

    Module2::ReadConfig(config, Dir(), view, boxes);

    ASSERT_EQ(boxes.asked.size(), 2u) << "Retry repeats the step and fails again";
    for (const auto& a : boxes.asked) {
      EXPECT_EQ(a.buttons, Buttons::RetryCancel);
      EXPECT_EQ(a.title, kTitle);
      EXPECT_EQ(a.text, kReadError);
    }
    EXPECT_EQ(config.PortNumber, 1);
    EXPECT_EQ(config.PortSettings, "keep");
    EXPECT_EQ(view.statuses, std::vector<std::string>{"Чтение конфигурации"});
  }
}

// A file that is there but cannot be read is an error of the read, not a
// file without keys: the defaults must not pass for its content.
TEST_F(ConfigIo, UnreadableFileAsksRetryCancelInsteadOfReadingDefaults) {
  fs::create_directory(IniPath());
  config = PortConfig{9, "keep", false};
  boxes.answers = {Answer::Retry, Answer::Cancel};

  Module2::ReadConfig(config, Dir(), view, boxes);

  ASSERT_EQ(boxes.asked.size(), 2u);
  EXPECT_EQ(boxes.asked[0].text, kReadError);
  EXPECT_EQ(config.PortNumber, 1);
  EXPECT_EQ(config.PortSettings, "keep");
  EXPECT_EQ(view.statuses, std::vector<std::string>{"Чтение конфигурации"});
}

TEST_F(ConfigIo, RetryReadsTheFileAgain) {
  Put(IniPath(), "[PC config]\r\nCOM=abc\r\n");
  FixingMessageBoxes fixing;
  fixing.fix = [this] { Put(IniPath(), "[PC config]\r\nCOM=4\r\nCOMSettings=2400,n,8,1\r\n"); };

  Module2::ReadConfig(config, Dir(), view, fixing);

  EXPECT_EQ(fixing.asked, 1);
  EXPECT_EQ(config.PortNumber, 4);
  EXPECT_EQ(config.PortSettings, "2400,n,8,1");
  EXPECT_EQ(view.statuses.back(), "");
}

TEST_F(ConfigIo, SaveKeepsForeignContentAndTheFilesLineEndings) {
  Put(IniPath(),
      "; test bench 3\n"
      "[Ports]\n"
      "COM5=/dev/ttyUSB0\n"
      "[PC config]\n"
      "COM=1\n"
      "Baud=ignored\n"
      "COMSettings=9600,n,8,2\n"
      "[Notes]\n"
      "who=me\n");
  config = PortConfig{5, "19200,e,8,1", true};
  view.slaveIndex = 17;

  Module2::SaveConfig(config, Dir(), view, boxes);

  EXPECT_EQ(Take(IniPath()),
            "; test bench 3\n"
            "[Ports]\n"
            "COM5=/dev/ttyUSB0\n"
            "[PC config]\n"
            "COM=5\n"
            "Baud=ignored\n"
            "COMSettings=19200,e,8,1\n"
            "ReplyTimeoutMs=30\n"
            "[Notes]\n"
            "who=me\n"
            "[GLN config]\n"
            "MBSLAD=17\n");
  EXPECT_EQ(view.statuses, (std::vector<std::string>{"Сохранение конфигурации", ""}));
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_EQ(Module2::MappedPortDevice(IniPath(), 5), "/dev/ttyUSB0");
}

TEST_F(ConfigIo, SaveRemovesUnsetSettingsAndBlanksLineBreaks) {
  Put(IniPath(), "[PC config]\r\nCOM=2\r\nCOMSettings=9600,n,8,2\r\n[GLN config]\r\nMBSLAD=3\r\n");

  config = PortConfig{2, std::nullopt, false};
  Module2::SaveConfig(config, Dir(), view, boxes);
  EXPECT_EQ(Take(IniPath()), "[PC config]\r\nCOM=2\r\nReplyTimeoutMs=30\r\n[GLN config]\r\nMBSLAD=-1\r\n");

  config.PortSettings = "9600,n,\r\n8,2";
  Module2::SaveConfig(config, Dir(), view, boxes);
  Module2::ReadConfig(config, Dir(), view, boxes);
  EXPECT_EQ(config.PortSettings, "9600,n,  8,2");
}

// A lone CR ends a line on reading as on writing, so what one read gives, a
// save keeps and the next read gives again.
TEST_F(ConfigIo, ALoneCrReadsTheSameAfterASave) {
  Put(IniPath(), "[PC config]\r\nCOM=3\r\nCOMSettings=9600\r,n,8,2\r\n[Ports]\rCOM3=/dev/x\r");
  Module2::ReadConfig(config, Dir(), view, boxes);
  ASSERT_EQ(config.PortSettings, "9600");
  ASSERT_EQ(config.PortNumber, 3);

  Module2::SaveConfig(config, Dir(), view, boxes);
  const PortConfig first = config;
  Module2::ReadConfig(config, Dir(), view, boxes);

  EXPECT_EQ(config.PortSettings, first.PortSettings);
  EXPECT_EQ(config.PortNumber, first.PortNumber);
  EXPECT_EQ(Module2::MappedPortDevice(IniPath(), 3), "/dev/x");
  EXPECT_TRUE(boxes.asked.empty());
}

// The program's folder is replaced by a plain file: no write can reach it,
// for any user, so the refusal must reach the user.
TEST_F(ConfigIo, RefusedSaveAsksRetryCancelAndCancelClearsTheStatus) {
  const fs::path programDir = Dir() / "program";
  Put(programDir, "not a folder");
  boxes.answers = {Answer::Retry, Answer::Cancel};
  config = PortConfig{3, "9600,n,8,2", true};

  Module2::SaveConfig(config, programDir, view, boxes);

  ASSERT_EQ(boxes.asked.size(), 2u);
  for (const auto& a : boxes.asked) {
    EXPECT_EQ(a.buttons, Buttons::RetryCancel);
    EXPECT_EQ(a.title, kTitle);
    EXPECT_EQ(a.text, kSaveError);
  }
  EXPECT_EQ(view.statuses, (std::vector<std::string>{"Сохранение конфигурации", ""}));
  EXPECT_EQ(Take(programDir), "not a folder");
}

TEST_F(ConfigIo, RetryAfterTheFolderIsFixedCompletesTheSave) {
  const fs::path programDir = Dir() / "program";
  Put(programDir, "not a folder");
  FixingMessageBoxes fixing;
  fixing.fix = [&] {
    fs::remove(programDir);
    fs::create_directory(programDir);
  };
  config = PortConfig{3, "9600,n,8,2", true};

  Module2::SaveConfig(config, programDir, view, fixing);

  EXPECT_EQ(fixing.asked, 1);
  EXPECT_EQ(Take(programDir / fs::path(u8"тп.ini")),
            "[PC config]\r\nCOM=3\r\nCOMSettings=9600,n,8,2\r\nReplyTimeoutMs=30\r\n[GLN config]\r\nMBSLAD=-1\r\n");
}

TEST_F(ConfigIo, CancelledSaveKeepsTheKeysWrittenBeforeTheFailedStep) {
  view.slaveIndexFails = true;
  config = PortConfig{6, "1200,n,8,1", true};

  Module2::SaveConfig(config, Dir(), view, boxes);

  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text, kSaveError);
  EXPECT_EQ(Take(IniPath()), "[PC config]\r\nCOM=6\r\nCOMSettings=1200,n,8,1\r\nReplyTimeoutMs=30\r\n");
  EXPECT_EQ(view.statuses.back(), "");
}

TEST_F(ConfigIo, FirstStartInAnUnwritableFolderReportsTheSaveAndEndsClean) {
  const fs::path programDir = Dir() / "program";
  Put(programDir, "not a folder");

  Module2::ReadConfig(config, programDir, view, boxes);

  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text, kSaveError);
  EXPECT_EQ(config.PortNumber, 1);
  EXPECT_EQ(view.statuses.back(), "");
}

TEST_F(ConfigIo, PortsSectionMapsNumbersToDevices) {
  EXPECT_EQ(Module2::MappedPortDevice(IniPath(), 1), std::nullopt) << "no file";
  Put(IniPath(),
      "[PC config]\r\nCOM1=/dev/wrong\r\n"
      "[ports]\r\n com1 = /dev/ttyUSB0 \r\nCOM2=\r\nCOM12=/dev/pts/7\r\n");
  EXPECT_EQ(Module2::MappedPortDevice(IniPath(), 1), "/dev/ttyUSB0");
  EXPECT_EQ(Module2::MappedPortDevice(IniPath(), 2), std::nullopt) << "blank value";
  EXPECT_EQ(Module2::MappedPortDevice(IniPath(), 3), std::nullopt) << "no key";
  EXPECT_EQ(Module2::MappedPortDevice(IniPath(), 12), "/dev/pts/7");

  Put(IniPath(), "[Ports]\r\nCOM1=/dev/ttyUSB1\r\n[Other]\r\nCOM2=/dev/foreign\r\n");
  EXPECT_EQ(Module2::MappedPortDevice(IniPath(), 1), "/dev/ttyUSB1");
  EXPECT_EQ(Module2::MappedPortDevice(IniPath(), 2), std::nullopt) << "a key of a later section";

  Put(IniPath(), "[Ports]\r\nCOM1=/dev/ttyS0\r\n");
  EXPECT_EQ(Module2::MappedPortDevice(IniPath(), 1), "/dev/ttyS0") << "read afresh";
}

}  // namespace
