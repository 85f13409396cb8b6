#pragma once
// Reads the register of checks ("журнал проверок.csv") for viewing: UTF-8 with or
// without a byte-order mark, ";" between cells, cells in quotes where they hold ";",
// a quote (doubled) or a line break. Whatever the file holds, the result is a table
// of bounded size: a file edited by hand or cut short is shown as far as it goes.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace Gui {

struct RegisterTable {
  QStringList header;             // the first row
  std::vector<QStringList> rows;  // the rows after it, newest (last written) first
  bool cut = false;               // older rows, cells or long texts left out
};

enum class RegisterRead { Ok, Missing, Unreadable, TooLarge };

// Limits that keep any file viewable.
inline constexpr size_t kRegisterMaxBytes = 32u << 20;
inline constexpr size_t kRegisterMaxRows = 100000;
inline constexpr int kRegisterMaxColumns = 40;
inline constexpr int kRegisterMaxCellChars = 1000;

// The register's cells; blank lines are skipped.
RegisterTable ParseRegister(std::string_view bytes);

// Reads `file` whole and parses it; `table` is left empty unless the result is Ok.
RegisterRead ReadRegister(const std::filesystem::path& file, RegisterTable& table);

}  // namespace Gui
