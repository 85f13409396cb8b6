// The record of a check and its row in the register of checks: the byte-order mark
// and the header once, one row a check, and a register never left half-written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "check/check_record.h"

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>

#include "tests/support/run_in_child.h"
#endif

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

Check::CheckRecord Record(const std::string& serial, Check::Verdict memory = Check::Verdict::Passed) {
  Check::CheckState state;
  for (Check::StepId id : Check::kAllSteps) state.steps.push_back({id, Check::Verdict::Passed, {}, {}});
  state.steps[3].verdict = Check::Verdict::Skipped;
  state.steps[3].note = "нет стенда и оператора";
  state.steps[5].verdict = memory;
  if (memory == Check::Verdict::Failed) state.steps[5].note = "запись не подтверждена: нет ответа";
  state.protocolVersion = Check::Version{1, 2};
  state.softwareVersion = Check::Version{3, 12};
  Check::RecordHeader header;
  header.dateTime = "2026-12-12 14:03:05";
  header.program = "vtk_check";
  header.programVersion = "1.0";
  header.operatorName = "Иванов; И. \"мастер\"";
  header.serialNumber = serial;
  header.port = "COM3";
  header.settings = "9600,n,8,2";
  header.address = 17;
  return Check::MakeRecord(state, header);
}

class Register : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vtk_register_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / fs::u8path(Check::kRegisterFileName);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  fs::path file;
};

TEST_F(Register, StartsWithTheMarkAndHeaderOnceThenOneRowACheck) {
  ASSERT_TRUE(Check::AppendToRegister(file, Record("A-1")));
  const std::string first = ReadAll(file);
  EXPECT_EQ(first.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(first, "\xEF\xBB\xBF" + Check::RegisterHeaderRow() + Check::RegisterRow(Record("A-1")));
  ASSERT_TRUE(Check::AppendToRegister(file, Record("A-2", Check::Verdict::Failed)));
  const std::string both = ReadAll(file);
  EXPECT_EQ(both, first + Check::RegisterRow(Record("A-2", Check::Verdict::Failed)));
  EXPECT_EQ(Count(both, "\xEF\xBB\xBF"), 1U);
  EXPECT_EQ(Count(both, "Дата и время"), 1U);
  EXPECT_EQ(Count(both, "\n"), 3U);
  EXPECT_FALSE(fs::exists(dir / fs::u8path(std::string(Check::kRegisterFileName) + ".tmp")));
}

TEST_F(Register, RowHoldsTheFieldsQuotedWhereTheyMustBe) {
  EXPECT_EQ(Check::RegisterHeaderRow(),
            "Дата и время;Программа;Оператор;Заводской номер;Порт;Параметры;Адрес;Версия протокола;Версия ПО;Итог;"
            "Связь;Версии;Выходы;Входы;Аналоговые выходы;Память;Замечания\n");
  EXPECT_EQ(
      Check::RegisterRow(Record("A-2", Check::Verdict::Failed)),
      "2026-12-12 14:03:05;vtk_check 1.0;\"Иванов; И. \"\"мастер\"\"\";A-2;COM3;9600,n,8,2;17;\"\t1.02\";\"\t3.12\";"
      "Не годен;Годен;Годен;Годен;Пропущено;Годен;Не годен;"
      "\"Входы: нет стенда и оператора; Память: запись не подтверждена: нет ответа\"\n");
}

TEST_F(Register, ARowCutShortByHandStaysARowOfItsOwn) {
  { std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" << Check::RegisterHeaderRow() << "2026-01-01;cut"; }
  ASSERT_TRUE(Check::AppendToRegister(file, Record("A-3")));
  EXPECT_EQ(ReadAll(file),
            "\xEF\xBB\xBF" + Check::RegisterHeaderRow() + "2026-01-01;cut\n" + Check::RegisterRow(Record("A-3")));
}

#if !defined(_WIN32)
// A row that does not fit (the disk full, here a file-size limit) is taken back:
// the register is as it was, and the caller is told why.
TEST_F(Register, AFailedAppendLeavesTheOldRegisterWhole) {
  ASSERT_TRUE(Check::AppendToRegister(file, Record("A-1")));
  const std::string before = ReadAll(file);
  const int result = Tests::Support::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    const rlimit limit{static_cast<rlim_t>(before.size() + 10), static_cast<rlim_t>(before.size() + 10)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    const std::error_code error = Check::WriteRegisterRow(file, Record("A-2"));
    return error == std::errc::file_too_large ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadAll(file), before);
}
#endif

// A serial number or an operator's name that a spreadsheet would run as a formula
// is written so that it shows as the text typed; the address stays a number.
TEST_F(Register, TextThatWouldReadAsAFormulaIsWrittenAsText) {
  Check::CheckRecord record = Record("-0042");
  record.header.operatorName = "=HYPERLINK(\"http://x\")";
  const std::string row = Check::RegisterRow(record);
  EXPECT_NE(row.find(";\"\t=HYPERLINK(\"\"http://x\"\")\";\"\t-0042\";COM3;9600,n,8,2;17;"), std::string::npos) << row;
}

#if !defined(_WIN32)
// The register in the report folder is a link to the workshop's shared one: the row
// goes into the shared file and the link stays.
TEST_F(Register, ALinkToASharedRegisterStaysALink) {
  const fs::path shared = dir / "shared.csv";
  fs::create_symlink(shared, file);
  ASSERT_TRUE(Check::AppendToRegister(file, Record("A-1")));
  ASSERT_TRUE(Check::AppendToRegister(file, Record("A-2")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
  EXPECT_EQ(ReadAll(shared), "\xEF\xBB\xBF" + Check::RegisterHeaderRow() + Check::RegisterRow(Record("A-1")) +
                                 Check::RegisterRow(Record("A-2")));
}
#endif

TEST_F(Register, AnUnreadableRegisterIsNotReplaced) {
  fs::create_directory(file);  // a folder where the register should be
  EXPECT_FALSE(Check::AppendToRegister(file, Record("A-1")));
  EXPECT_TRUE(fs::is_directory(file));
}

TEST(Record, OverallAndFileName) {
  // The inputs went unchecked (no rig, no operator): the record does not say "Годен".
  EXPECT_EQ(Check::OverallText(Record("A-1")), "Проверка неполная, не проверено: Входы");
  EXPECT_EQ(Check::OverallText(Record("A-1", Check::Verdict::Failed)), "Не годен");
  Check::CheckRecord stopped = Record("A-1");
  stopped.stopped = true;
  stopped.overall = Check::Verdict::Skipped;
  EXPECT_EQ(Check::OverallText(stopped), "Проверка прервана");
  EXPECT_EQ(Check::RecordFileName(Record("A/1:2*")), "протокол_A_1_2__20261212-140305.pdf");
  EXPECT_EQ(Check::RecordFileName(Record("")), "протокол_без_номера_20261212-140305.pdf");
  // Too long for a file name: cut between letters, the record keeps it whole.
  std::string serial;
  for (int i = 0; i < 40; ++i) serial += "Номер";
  const std::string name = Check::RecordFileName(Record(serial));
  const std::string kept = name.substr(std::string("протокол_").size(), name.size() - std::string("протокол_").size() -
                                                                            std::string("_20261212-140305.pdf").size());
  EXPECT_LE(kept.size(), Check::kSerialInFileName);
  EXPECT_EQ(kept, serial.substr(0, kept.size() - std::string("…").size()) + "…");
  EXPECT_EQ(Check::RecordFields(Record(serial))[3].second, serial);
  const auto fields = Check::RecordFields(Record("A-1"));
  ASSERT_EQ(fields.size(), 10U);
  EXPECT_EQ(fields[6], (std::pair<std::string, std::string>{"Адрес устройства", "17"}));
  EXPECT_EQ(fields[9], (std::pair<std::string, std::string>{"Итог", "Проверка неполная, не проверено: Входы"}));
}

}  // namespace
