#pragma once
// Adding lines to a file that several programs add to at once (the register of
// checks, shared by the benches of one workshop): the whole append happens under
// an exclusive lock on the file, so no line is lost or split and a head is written
// once. Opening for append follows a symbolic link: a link to a shared file stays
// a link and the shared file grows.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace Module2 {

// Appends text to the file at path, creating it when missing. Under the lock, a
// file that is empty gets head first, and one whose last line has no line break
// gets one first (a line cut short by hand stays a line of its own). A write that
// fails is taken back, leaving the file as it was. Waits for the lock as long as
// another writer holds it. Returns the system's error, or none when appended.
[[nodiscard]] std::error_code AppendToFile(const std::filesystem::path& path, std::string_view head,
                                           std::string_view text);

}  // namespace Module2
