// The recipe as a file gives it: what it accepts, and every refusal naming its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "check/recipe.h"
#include "check/recipe_file.h"

namespace {

TEST(Recipe, NoTextIsTheDefaults) {
  for (const char* text : {"", "\n\n", "; only a comment\n# and another\n", "\xEF\xBB\xBF"}) {
    const auto r = Check::ParseRecipe(text);
    ASSERT_TRUE(r.recipe) << r.error;
    EXPECT_EQ(r.recipe->exchanges, 100);
    EXPECT_EQ(r.recipe->maxErrorPercent, 1.0);
    EXPECT_EQ(r.recipe->replyTimeoutMs, 100);
    EXPECT_FALSE(r.recipe->protocolVersion);
    EXPECT_FALSE(r.recipe->softwareVersion);
    EXPECT_TRUE(r.recipe->loopback.empty());
  }
}

TEST(Recipe, ReadsEveryKeyWhateverTheLetterCaseBlanksAndLineEnds) {
  const auto r = Check::ParseRecipe(
      "; bench 3\r\n[check]\r\n  EXCHANGES = 250 \r\nmaxErrorPercent=0,5\r\nreplytimeoutms=250\r\n\r\n[Expect]\r\n"
      "ProtocolVersion=1.02\r\nSoftwareVersion = 3,10\r\n[LOOPBACK]\r\nout1=in6\r\nOut10 = In1\r\n");
  ASSERT_TRUE(r.recipe) << r.error;
  EXPECT_EQ(r.recipe->exchanges, 250);
  EXPECT_DOUBLE_EQ(r.recipe->maxErrorPercent, 0.5);
  EXPECT_EQ(r.recipe->replyTimeoutMs, 250);
  EXPECT_EQ(r.recipe->protocolVersion, (Check::Version{1, 2}));
  // With a comma, as a spreadsheet shows the register's version.
  EXPECT_EQ(r.recipe->softwareVersion, (Check::Version{3, 10}));
  ASSERT_EQ(r.recipe->loopback.size(), 2U);
  EXPECT_EQ(r.recipe->loopback[0].output, 1);
  EXPECT_EQ(r.recipe->loopback[0].input, 6);
  EXPECT_EQ(r.recipe->loopback[1].output, 10);
  EXPECT_EQ(r.recipe->loopback[1].input, 1);
}

struct Refusal {
  const char* name;
  const char* text;
  const char* error;  // the whole message
};

class RecipeRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RecipeRefusal, NamesTheLineAtFault) {
  const auto r = Check::ParseRecipe(GetParam().text);
  EXPECT_FALSE(r.recipe);
  EXPECT_EQ(r.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Recipe, RecipeRefusal,
    testing::Values(
        Refusal{"unknown_section", "[Check]\nExchanges=10\n[Rig]\n", "строка 3: неизвестный раздел [Rig]"},
        Refusal{"unknown_key", "[Check]\nExchange=10\n", "строка 2: неизвестный ключ Exchange"},
        Refusal{"key_of_another_section", "[Expect]\nExchanges=10\n", "строка 2: неизвестный ключ Exchanges"},
        Refusal{"key_before_a_section", "Exchanges=10\n", "строка 1: ключ Exchanges вне раздела"},
        Refusal{"line_without_equals", "[Check]\nExchanges 10\n", "строка 2: непонятная строка"},
        Refusal{"exchanges_not_a_number", "[Check]\nExchanges=сто\n", "строка 2: Exchanges: не число: сто"},
        Refusal{"exchanges_with_a_fraction", "[Check]\nExchanges=10.5\n", "строка 2: Exchanges: не число: 10.5"},
        Refusal{"exchanges_empty", "[Check]\nExchanges=\n", "строка 2: Exchanges: не число: "},
        Refusal{"exchanges_zero", "[Check]\nExchanges=0\n", "строка 2: Exchanges: допустимо 1..10000, не 0"},
        Refusal{"exchanges_too_many", "[Check]\nExchanges=10001\n",
                "строка 2: Exchanges: допустимо 1..10000, не 10001"},
        Refusal{"exchanges_overflow", "[Check]\nExchanges=99999999999999999999\n",
                "строка 2: Exchanges: не число: 99999999999999999999"},
        Refusal{"percent_negative", "[Check]\nMaxErrorPercent=-1\n", "строка 2: MaxErrorPercent: не число: -1"},
        Refusal{"percent_above_100", "[Check]\nMaxErrorPercent=100.5\n",
                "строка 2: MaxErrorPercent: допустимо 0..100, не 100.5"},
        Refusal{"percent_not_a_number", "[Check]\nMaxErrorPercent=1e3\n", "строка 2: MaxErrorPercent: не число: 1e3"},
        Refusal{"version_without_point", "[Expect]\nSoftwareVersion=312\n",
                "строка 2: SoftwareVersion: не номер версии: 312"},
        Refusal{"version_above_255", "\n[Expect]\nProtocolVersion=1.256\n",
                "строка 3: ProtocolVersion: не номер версии: 1.256"},
        Refusal{"output_zero", "[Loopback]\nOut0=In1\n", "строка 2: выход Out0 вне 1..10"},
        Refusal{"output_eleven", "[Check]\nExchanges=100\n[Loopback]\nOut11=In1\n", "строка 4: выход Out11 вне 1..10"},
        Refusal{"input_zero", "[Loopback]\nOut1=In0\n", "строка 2: вход In0 вне 1..6"},
        Refusal{"input_seven", "[Loopback]\nOut1=In7\n", "строка 2: вход In7 вне 1..6"},
        Refusal{"input_not_named", "[Loopback]\nOut1=3\n", "строка 2: Out1: ожидается In1..In6, не 3"},
        Refusal{"output_not_a_number", "[Loopback]\nOutX=In1\n", "строка 2: неизвестный ключ OutX"},
        Refusal{"output_wired_twice", "[Loopback]\nOut1=In1\nout1=In2\n", "строка 3: выход out1 уже подключён"},
        Refusal{"key_twice", "[Check]\nExchanges=10\nMaxErrorPercent=2\nexchanges=20\n",
                "строка 4: ключ exchanges повторяется (строка 2)"},
        Refusal{"version_twice", "[Expect]\nSoftwareVersion=3.12\nsoftwareversion=3.11\n",
                "строка 3: ключ softwareversion повторяется (строка 2)"},
        Refusal{"section_again_after_another", "[Expect]\nSoftwareVersion=3.12\n[Check]\n[expect]\n",
                "строка 4: раздел [expect] повторяется (строка 1)"},
        Refusal{"section_twice", "[Check]\nExchanges=10\n\n[CHECK]\nMaxErrorPercent=2\n",
                "строка 4: раздел [CHECK] повторяется (строка 1)"},
        Refusal{"comment_after_a_value", "[Check]\nExchanges=100        ; status polls\n",
                "строка 2: Exchanges: комментарий после значения; \";\" и \"#\" начинают комментарий только в начале "
                "строки"},
        Refusal{"hash_comment_after_a_version", "[Expect]\nProtocolVersion=1.02 # old units\n",
                "строка 2: ProtocolVersion: комментарий после значения; \";\" и \"#\" начинают комментарий только в "
                "начале строки"},
        Refusal{"timeout_too_short", "[Check]\nReplyTimeoutMs=9\n",
                "строка 2: ReplyTimeoutMs: допустимо 10..10000, не 9"},
        Refusal{"timeout_too_long", "[Check]\nReplyTimeoutMs=10001\n",
                "строка 2: ReplyTimeoutMs: допустимо 10..10000, не 10001"},
        Refusal{"timeout_with_a_fraction", "[Check]\nReplyTimeoutMs=100.5\n",
                "строка 2: ReplyTimeoutMs: не число: 100.5"},
        Refusal{"version_with_two_separators", "[Expect]\nSoftwareVersion=3,1.2\n",
                "строка 2: SoftwareVersion: не номер версии: 3,1.2"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Any bytes at all: a recipe or one line of error, never a crash.
TEST(Recipe, AnyBytesGiveARecipeOrOneLineOfError) {
  std::string text;
  for (int i = 0; i < 4000; ++i) {
    text += static_cast<char>((i * 7919 + i / 13) % 256);
    if (i % 97 == 0) text += "\n[Loopback]\nOut3=In";
    const auto r = Check::ParseRecipe(text);
    if (!r.recipe) {
      EXPECT_EQ(r.error.rfind("строка ", 0), 0U) << r.error;
      EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
  }
}

// The README's recipe example, taken from README.md as it stands: what the
// documentation shows a technician must be what the check accepts.
TEST(Recipe, TheReadmesExampleIsAccepted) {
  std::ifstream in(std::filesystem::path(VTK_SOURCE_DIR) / "README.md", std::ios::binary);
  ASSERT_TRUE(in) << "README.md not found in " << VTK_SOURCE_DIR;
  std::string line;
  while (std::getline(in, line) && line != "### Recipe") {
  }
  while (std::getline(in, line) && line.rfind("```", 0) != 0) {
  }
  std::string example;
  while (std::getline(in, line) && line.rfind("```", 0) != 0) example += line + "\n";
  ASSERT_NE(example.find("[Check]"), std::string::npos) << "no example after \"### Recipe\"";

  const auto r = Check::ParseRecipe(example);
  ASSERT_TRUE(r.recipe) << r.error << "\n" << example;
  EXPECT_EQ(r.recipe->exchanges, 100);
  EXPECT_EQ(r.recipe->replyTimeoutMs, 100);
  EXPECT_EQ(r.recipe->protocolVersion, (Check::Version{1, 2}));
  EXPECT_EQ(r.recipe->loopback.size(), 2U);
}

class RecipeFile : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vtk_recipe_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
  std::filesystem::path dir;
};

// Whatever the path names, one line comes back: the recipe or why not.
TEST_F(RecipeFile, ReadsAGoodFileAndRefusesWhatIsNoRecipeInOneLine) {
  const auto good = Check::ReadRecipeFile(Put("good.ini", "[Check]\nExchanges=7\n"));
  ASSERT_TRUE(good.recipe) << good.error;
  EXPECT_EQ(good.recipe->exchanges, 7);

  std::filesystem::create_directory(dir / "folder.ini");
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
    {(dir / "folder.ini").string(), "это папка, а не файл"},
    {(dir / "missing.ini").string(), "файл не найден"},
    {Put("huge.ini", "[Check]\n" + std::string(Check::kRecipeFileMax, ';')), "файл больше 64 КБ"},
    {Put("bad.ini", "[Check]\nExchanges=0\n"), "строка 2: Exchanges: допустимо 1..10000, не 0"},
#if !defined(_WIN32)
    {"/dev/null", "не обычный файл"},
#endif
  };
  for (const auto& c : cases) {
    const auto r = Check::ReadRecipeFile(c.path);
    EXPECT_FALSE(r.recipe) << c.path;
    EXPECT_EQ(r.error, c.error) << c.path;
  }
}

}  // namespace
