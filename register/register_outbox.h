#pragma once
// Rows the shared register could not take yet, beside the records: one file per
// row, named by the row's id and written whole (a temporary file renamed over), so
// a crash leaves a row or nothing, never half of one. A row is removed only after
// the register holds it; sending it again is harmless, since the id decides.
#include <QByteArray>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Register {

inline constexpr const char* kOutboxFolderName = "журнал проверок - к отправке";

std::filesystem::path OutboxFolder(const std::filesystem::path& reportDir);

[[nodiscard]] std::error_code PutInOutbox(const std::filesystem::path& outbox, const std::string& id,
                                          const QByteArray& row);

// The rows waiting, oldest first (a temporary file of a write under way is not one).
std::vector<std::filesystem::path> OutboxRows(const std::filesystem::path& outbox);

}  // namespace Register
