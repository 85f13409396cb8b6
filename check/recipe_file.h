#pragma once
// The recipe as vtk_check gets it: a file named on the command line. Whatever is
// there (a folder, a device, an unreadable or huge file) comes back as one line of
// error, never as an exception, so a bad recipe is refused before any frame is sent.
#include <cstdint>
#include <string>

#include "check/recipe.h"

namespace Check {

// A recipe is a few hundred bytes; anything this large is not one.
inline constexpr uintmax_t kRecipeFileMax = 64 * 1024;

// Reads and parses the recipe at path: UTF-8, UTF-16 with its byte-order mark, or
// Windows-1251 where the bytes are no valid UTF-8. The error names what is wrong with
// the file ("это папка, а не файл", "нет доступа", ...) or the line at fault.
RecipeResult ReadRecipeFile(const std::string& path);

}  // namespace Check
