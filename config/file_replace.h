#pragma once
// Writing a file whole so that nobody ever finds half of it: the new bytes go to a
// temporary file beside the old one, which is then renamed over it. Shared by every
// file the programs rewrite whole (the configuration, the record of a check).
#include <filesystem>
#include <string_view>
#include <system_error>

namespace Module2 {

struct ReplaceOptions {
  // Where no temporary file can be made beside it (a read-only folder), rewrite an
  // existing writable file where it is instead: not atomic, but the only way to
  // save there.
  bool inPlaceWithoutTemp = false;
};

// Makes the file at path hold exactly bytes, creating it when missing. A symbolic
// link is followed: its target is replaced and the link stays. An existing file
// that refuses a write (read-only) is not replaced, and the new file keeps the old
// one's permissions. A failure leaves the old file whole and no temporary file.
// Returns the system's error, or none when the file holds the bytes.
[[nodiscard]] std::error_code ReplaceFile(const std::filesystem::path& path, std::string_view bytes,
                                          ReplaceOptions options = {});

}  // namespace Module2
