// Linked into every test program on POSIX: SIGPIPE is ignored, so a write to a
// line or a pipe whose other end is gone fails that one call (EPIPE) and the test
// that made it fails, instead of the signal ending the whole executable and hiding
// every later result. Child processes get the default back (ChildProcess).
#include <csignal>

namespace {

[[maybe_unused]] const bool kSigpipeIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

}  // namespace
