// The recipe as a file gives it: what it accepts, and every refusal naming its line.
#include <gtest/gtest.h>

#include <string>

#include "check/recipe.h"

namespace {

TEST(Recipe, NoTextIsTheDefaults) {
  for (const char* text : {"", "\n\n", "; only a comment\n# and another\n", "\xEF\xBB\xBF"}) {
    const auto r = Check::ParseRecipe(text);
    ASSERT_TRUE(r.recipe) << r.error;
    EXPECT_EQ(r.recipe->exchanges, 100);
    EXPECT_EQ(r.recipe->maxErrorPercent, 1.0);
    EXPECT_FALSE(r.recipe->protocolVersion);
    EXPECT_FALSE(r.recipe->softwareVersion);
    EXPECT_TRUE(r.recipe->loopback.empty());
  }
}

TEST(Recipe, ReadsEveryKeyWhateverTheLetterCaseBlanksAndLineEnds) {
  const auto r = Check::ParseRecipe(
      "; bench 3\r\n[check]\r\n  EXCHANGES = 250 \r\nmaxErrorPercent=0,5\r\n\r\n[Expect]\r\nProtocolVersion=1.02\r\n"
      "SoftwareVersion = 3.12\r\n[LOOPBACK]\r\nout1=in6\r\nOut10 = In1\r\n");
  ASSERT_TRUE(r.recipe) << r.error;
  EXPECT_EQ(r.recipe->exchanges, 250);
  EXPECT_DOUBLE_EQ(r.recipe->maxErrorPercent, 0.5);
  EXPECT_EQ(r.recipe->protocolVersion, (Check::Version{1, 2}));
  EXPECT_EQ(r.recipe->softwareVersion, (Check::Version{3, 12}));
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
        Refusal{"output_wired_twice", "[Loopback]\nOut1=In1\nout1=In2\n", "строка 3: выход out1 уже подключён"}),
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

}  // namespace
