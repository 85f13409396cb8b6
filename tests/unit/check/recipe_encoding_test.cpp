// A recipe as Windows editors save it: in Windows-1251 (older editors' default for
// Russian text) or UTF-16 with its byte-order mark, it reads as its UTF-8 twin,
// good or bad alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "check/recipe_file.h"
#include "config/text_encoding.h"

namespace {

namespace fs = std::filesystem;

// The recipe's fields in one line, and its error.
std::string Said(const Check::RecipeResult& r) {
  if (!r.recipe) return "error: " + r.error;
  const Check::Recipe& c = *r.recipe;
  std::string text = std::to_string(c.exchanges) + " " + std::to_string(c.maxErrorPercent) + " " +
                     std::to_string(c.replyTimeoutMs) + " " +
                     (c.protocolVersion ? Check::VersionText(*c.protocolVersion) : "-") + " " +
                     (c.softwareVersion ? Check::VersionText(*c.softwareVersion) : "-");
  for (const Check::Wire& w : c.loopback) text += " " + std::to_string(w.output) + ">" + std::to_string(w.input);
  return text;
}

class RecipeEncoding : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vtk_recipe_encoding_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Put(const std::string& name, const std::string& bytes) {
    const fs::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }
  fs::path dir_;
};

TEST_F(RecipeEncoding, Cp1251AndUtf16ReadAsTheirUtf8Twin) {
  const std::string good =
      "; Стенд №3, участок приёмки\r\n[Check]\r\nExchanges=50\r\nMaxErrorPercent=2,5\r\n"
      "[Expect]\r\nProtocolVersion=1.02\r\n[Loopback]\r\nOut1=In2 \r\n";
  const std::string bad = "[Check]\r\nОбменов=50\r\n";  // a Russian key: refused, and named as written
  for (const std::string& utf8 : {good, bad}) {
    const std::string want = Said(Check::ReadRecipeFile(Put("utf8.ini", utf8)));
    const bool refused = want.rfind("error", 0) == 0;
    ASSERT_EQ(refused, utf8 == bad) << want;
    if (refused) {
      EXPECT_NE(want.find("Обменов"), std::string::npos) << want;
    }
    for (const auto& [name, encoding] :
         {std::pair{"cp1251", Module2::TextEncoding::Cp1251}, std::pair{"utf16le", Module2::TextEncoding::Utf16Le},
          std::pair{"utf16be", Module2::TextEncoding::Utf16Be}}) {
      SCOPED_TRACE(name);
      const std::string bytes = Module2::EncodeText(utf8, encoding);
      ASSERT_NE(bytes, utf8);
      EXPECT_EQ(Said(Check::ReadRecipeFile(Put(std::string(name) + ".ini", bytes))), want);
    }
  }
}

}  // namespace
