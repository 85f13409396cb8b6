#include "check/recipe_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "config/file_error_text.h"
#include "config/file_open.h"
#include "config/text_encoding.h"

namespace Check {
namespace fs = std::filesystem;

RecipeResult ReadRecipeFile(const std::string& path) {
  auto refuse = [](const std::string& why) { return RecipeResult{std::nullopt, why}; };
  try {
    const fs::path file = fs::u8path(path);
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (st.type() == fs::file_type::not_found) return refuse("файл не найден");
    if (ec) return refuse(Module2::FileErrorText(ec));
    if (fs::is_directory(st)) return refuse("это папка, а не файл");
    // A FIFO or a device would block or never end.
    if (!fs::is_regular_file(st)) return refuse("не обычный файл");
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) return refuse(Module2::FileErrorText(ec));
    if (size > kRecipeFileMax) return refuse("файл больше " + std::to_string(kRecipeFileMax / 1024) + " КБ");

    std::FILE* in = Module2::OpenFile(file, "rb");
    if (!in) return refuse(Module2::FileErrorText({errno, std::generic_category()}));
    std::string text;
    std::array<char, 4096> chunk{};
    size_t n = 0;
    // Read to the end, but never past the limit: the file may grow meanwhile.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0 && text.size() <= kRecipeFileMax)
      text.append(chunk.data(), n);
    const bool failed = std::ferror(in) != 0;
    const std::error_code readError{errno, std::generic_category()};
    std::fclose(in);
    if (failed) return refuse(Module2::FileErrorText(readError));
    if (text.size() > kRecipeFileMax) return refuse("файл больше " + std::to_string(kRecipeFileMax / 1024) + " КБ");
    return ParseRecipe(Module2::DecodeText(text).utf8);
  } catch (const std::exception&) {
    return refuse("не читается");
  }
}

}  // namespace Check
