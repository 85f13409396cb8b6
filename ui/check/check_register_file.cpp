#include "ui/check/check_register_file.h"

#include <QFile>
#include <QFileInfo>
#include <deque>
#include <optional>
#include <string>

namespace Gui {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Collects cells and rows, within the limits.
class Rows {
 public:
  void Cell(const std::string& bytes) {
    if (row_.size() >= kRegisterMaxColumns) {
      cut_ = true;
      return;
    }
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (text.size() > kRegisterMaxCellChars) {
      text = text.left(kRegisterMaxCellChars) + QChar(0x2026);
      cut_ = true;
    }
    row_ << text;
  }
  void EndRow() {
    const bool blank = row_.isEmpty() || (row_.size() == 1 && row_.front().isEmpty());
    if (!blank) {
      if (!header_) {
        header_ = std::move(row_);
      } else {
        rows_.push_back(std::move(row_));
        if (rows_.size() > kRegisterMaxRows) {
          rows_.pop_front();
          cut_ = true;
        }
      }
    }
    row_ = {};
  }
  RegisterTable Table() && {
    RegisterTable table;
    table.header = header_.value_or(QStringList{});
    table.rows.assign(std::make_move_iterator(rows_.rbegin()), std::make_move_iterator(rows_.rend()));
    table.cut = cut_;
    return table;
  }

 private:
  QStringList row_;
  std::optional<QStringList> header_;
  std::deque<QStringList> rows_;
  bool cut_ = false;
};

}  // namespace

RegisterTable ParseRegister(std::string_view bytes) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  Rows rows;
  std::string cell;
  bool quoted = false;    // inside quotes
  bool cellOpen = false;  // something of the row read since its last separator
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (quoted) {
      if (c != '"') {
        cell += c;
      } else if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        // A quote opens quoting anywhere; text after a closing quote joins the cell.
        quoted = true;
        cellOpen = true;
        break;
      case ';':
        rows.Cell(cell);
        cell.clear();
        cellOpen = true;
        break;
      case '\n':
        if (!cell.empty() && cell.back() == '\r') cell.pop_back();
        if (cellOpen || !cell.empty()) rows.Cell(cell);
        cell.clear();
        cellOpen = false;
        rows.EndRow();
        break;
      default:
        cell += c;
        cellOpen = true;
        break;
    }
  }
  // A last row without its line end, or a quote never closed: kept as far as it goes.
  if (cellOpen || !cell.empty()) rows.Cell(cell);
  rows.EndRow();
  return std::move(rows).Table();
}

RegisterRead ReadRegister(const std::filesystem::path& file, RegisterTable& table) {
  table = {};
  const QString name = QString::fromStdU16String(file.u16string());
  const QFileInfo info(name);
  if (!info.exists()) return RegisterRead::Missing;
  // Only a plain file: a device or a pipe could be read without end.
  if (!info.isFile()) return RegisterRead::Unreadable;
  if (static_cast<size_t>(info.size()) > kRegisterMaxBytes) return RegisterRead::TooLarge;
  QFile in(name);
  if (!in.open(QIODevice::ReadOnly)) return RegisterRead::Unreadable;
  const QByteArray bytes = in.read(static_cast<qint64>(kRegisterMaxBytes) + 1);
  if (in.error() != QFileDevice::NoError) return RegisterRead::Unreadable;
  if (static_cast<size_t>(bytes.size()) > kRegisterMaxBytes) return RegisterRead::TooLarge;
  table = ParseRegister(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  return RegisterRead::Ok;
}

}  // namespace Gui
