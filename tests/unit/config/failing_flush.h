#pragma once
// A disk that takes the bytes but fails to put them on the platter: while a
// FailingFlush lives, every fsync of this test program fails with EIO. The file
// code calls the system's fsync, which this test program's own definition
// replaces (POSIX only).
namespace Tests::Config {

class FailingFlush {
 public:
  FailingFlush();
  ~FailingFlush();
  FailingFlush(const FailingFlush&) = delete;
  FailingFlush& operator=(const FailingFlush&) = delete;
};

// How many flushes were refused since the program started.
int RefusedFlushes();

}  // namespace Tests::Config
