#include "register/database_sink.h"

#include <fstream>
#include <iterator>

#include "config/file_error_text.h"
#include "register/database_register.h"
#include "register/register_outbox.h"
#include "register/register_row_json.h"

namespace Register {
namespace fs = std::filesystem;
namespace {

// A row of the outbox, or nothing when another station's process sent it meanwhile.
std::optional<QByteArray> ReadRow(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

}  // namespace

DatabaseSink::DatabaseSink(RegisterUri uri, fs::path reportDir)
    : shown_(uri.shown), outbox_(OutboxFolder(reportDir)), db_(std::make_unique<DatabaseRegister>(std::move(uri))) {}

DatabaseSink::~DatabaseSink() = default;

std::string DatabaseSink::Name() const { return "база " + shown_; }

SendReport DatabaseSink::SendWaiting() {
  SendReport report;
  for (const fs::path& file : OutboxRows(outbox_)) {
    if (!report.reason.empty()) {  // the database refused: the rest wait too, untried
      ++report.waiting;
      continue;
    }
    const std::optional<QByteArray> row = ReadRow(file);
    if (!row) continue;
    std::string why;
    switch (db_->Insert(*row, why)) {
      case InsertResult::Stored: {
        std::error_code ec;
        fs::remove(file, ec);  // left behind, it is sent again and stored once
        ++report.sent;
        break;
      }
      case InsertResult::BadRow: {
        // Kept for a person to look at, out of the way of the rows that can go.
        std::error_code ec;
        fs::path bad = file;
        bad += ".bad";
        fs::rename(file, bad, ec);
        break;
      }
      case InsertResult::DatabaseError:
        report.reason = why;
        ++report.waiting;
        break;
    }
  }
  return report;
}

Check::RegisterOutcome DatabaseSink::Put(const Check::CheckRecord& record) {
  const QByteArray row = RecordJson(record);
  const fs::path mine = outbox_ / fs::u8path(record.header.id + ".json");
  if (const std::error_code error = PutInOutbox(outbox_, record.header.id, row)) {
    // No outbox: the row goes straight in, or it is lost, and the check says so.
    std::string why;
    if (db_->Insert(row, why) == InsertResult::Stored) return {};
    return {Check::RowFate::Lost, why + "; очередь: " + Module2::FileErrorText(error)};
  }
  const SendReport report = SendWaiting();
  std::error_code ec;
  if (!fs::exists(mine, ec) && !ec) return {};
  return {Check::RowFate::Waiting, report.reason + " (ждут отправки: " + std::to_string(report.waiting) + ")"};
}

}  // namespace Register
