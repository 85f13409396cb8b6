#include "register/register_outbox.h"

#include <algorithm>

#include "config/file_replace.h"

namespace Register {
namespace fs = std::filesystem;

fs::path OutboxFolder(const fs::path& reportDir) { return reportDir / fs::u8path(kOutboxFolderName); }

std::error_code PutInOutbox(const fs::path& outbox, const std::string& id, const QByteArray& row) {
  std::error_code ec;
  fs::create_directories(outbox, ec);
  if (ec) return ec;
  try {
    return Module2::ReplaceFile(outbox / fs::u8path(id + ".json"),
                                std::string_view(row.constData(), size_t(row.size())));
  } catch (const std::exception&) {
    return std::make_error_code(std::errc::invalid_argument);
  }
}

std::vector<fs::path> OutboxRows(const fs::path& outbox) {
  std::vector<std::pair<fs::file_time_type, fs::path>> rows;
  std::error_code ec;
  for (fs::directory_iterator it(outbox, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".json" || !it->is_regular_file(ec)) continue;
    rows.emplace_back(it->last_write_time(ec), p);
  }
  std::sort(rows.begin(), rows.end());
  std::vector<fs::path> paths;
  for (auto& [when, p] : rows) paths.push_back(std::move(p));
  return paths;
}

}  // namespace Register
