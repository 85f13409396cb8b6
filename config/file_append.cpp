#include "config/file_append.h"

#include <cstdint>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Module2 {
namespace {

// What goes on the file's end, given its size and last byte.
std::string Addition(uint64_t size, char last, std::string_view head, std::string_view text) {
  std::string out;
  if (size == 0)
    out = head;
  else if (last != '\n')
    out = "\n";
  out += text;
  return out;
}

#if defined(_WIN32)

std::error_code LastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Under the lock: every other appender waits, so the end found is the end written at.
std::error_code AppendLocked(HANDLE file, std::string_view head, std::string_view text) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) return LastError();
  const auto end = static_cast<uint64_t>(size.QuadPart);
  char last = '\n';
  if (end > 0) {
    OVERLAPPED at = At(end - 1);
    DWORD read = 0;
    if (!::ReadFile(file, &last, 1, &read, &at) || read != 1) return LastError();
  }
  const std::string bytes = Addition(end, last, head, text);
  OVERLAPPED at = At(end);
  DWORD written = 0;
  if (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at) && written == bytes.size() &&
      ::FlushFileBuffers(file))
    return {};
  const std::error_code error = LastError();
  LARGE_INTEGER back{};
  back.QuadPart = size.QuadPart;
  if (::SetFilePointerEx(file, back, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
  return error;
}

#else

std::error_code LastError() { return {errno, std::generic_category()}; }

// Cuts the file back to `end`, where the row began: the register keeps no part of
// a row. Best effort: the write has failed already, and its error is the one told.
void TakeBack(int fd, uint64_t end) {
  if (::ftruncate(fd, static_cast<off_t>(end)) != 0) return;
}

std::error_code AppendLocked(int fd, std::string_view head, std::string_view text) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return LastError();
  // A FIFO or a device would block or take the bytes somewhere else.
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  const auto end = static_cast<uint64_t>(st.st_size);
  char last = '\n';
  if (end > 0 && ::pread(fd, &last, 1, static_cast<off_t>(end - 1)) != 1) return LastError();
  const std::string bytes = Addition(end, last, head, text);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::error_code error = n < 0 ? LastError() : std::make_error_code(std::errc::no_space_on_device);
      TakeBack(fd, end);
      return error;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const std::error_code error = LastError();
    TakeBack(fd, end);
    return error;
  }
  return {};
}

#endif

}  // namespace

std::error_code AppendToFile(const std::filesystem::path& path, std::string_view head, std::string_view text) {
  try {
#if defined(_WIN32)
    // The lock is on the handle: a second handle of the same program waits too.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    OVERLAPPED whole{};
    std::error_code error;
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
      error = AppendLocked(file, head, text);
      ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    } else {
      error = LastError();
    }
    ::CloseHandle(file);
    return error;
#else
    // flock, not fcntl: its lock belongs to this open file, so two threads of one
    // program exclude each other as two programs do (fcntl's is the process's).
    // O_NOCTTY: a terminal behind the name is refused below, never made this program's.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return LastError();
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    const std::error_code error = locked == 0 ? AppendLocked(fd, head, text) : LastError();
    ::close(fd);  // releases the lock
    return error;
#endif
  } catch (const std::exception&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
}

}  // namespace Module2
