#include "config/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/config/temp_folder.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "tests/support/run_in_child.h"
#endif

namespace {

namespace fs = std::filesystem;
using Module2::ReadIniValue;
using Module2::WriteIniValue;

class IniFile : public ConfigTests::TempFolderTest {
 protected:
  void ExpectNoTemporaryFile() const {
    for (const std::string& name : FolderNames()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
};

TEST_F(IniFile, MissingFileReadsTheDefaultAndAWriteCreatesIt) {
  EXPECT_EQ(ReadIniValue(IniPath(), "PC config", "COM", "1"), "1");

  EXPECT_TRUE(WriteIniValue(IniPath(), "PC config", "COMSettings", std::nullopt));
  EXPECT_FALSE(fs::exists(IniPath())) << "removing from nothing creates no file";

  ASSERT_TRUE(WriteIniValue(IniPath(), "PC config", "COM", "1"));
  ASSERT_TRUE(WriteIniValue(IniPath(), "GLN config", "MBSLAD", "-1"));
  EXPECT_EQ(Take(IniPath()), "[PC config]\r\nCOM=1\r\n[GLN config]\r\nMBSLAD=-1\r\n");
  EXPECT_EQ(ReadIniValue(IniPath(), "PC config", "COM", "x"), "1");
}

TEST_F(IniFile, LongValuesAreCutOnReadButStoredWhole) {
  for (const size_t length : {size_t{253}, size_t{254}, size_t{255}, size_t{300}, size_t{1} << 20}) {
    const std::string value(length, 'v');
    ASSERT_TRUE(WriteIniValue(IniPath(), "PC config", "COMSettings", value)) << length;
    EXPECT_EQ(ReadIniValue(IniPath(), "PC config", "COMSettings", ""), value.substr(0, 254)) << length;
    EXPECT_NE(Take(IniPath()).find(value), std::string::npos) << length;
  }
}

// A cut that ends in blanks reads without them, as the value would read back
// after a save.
TEST_F(IniFile, ACutValueEndsWithoutBlanksSoASaveReadsBackTheSame) {
  const std::string value = std::string(251, 'v') + " \t\v tail";
  ASSERT_TRUE(WriteIniValue(IniPath(), "PC config", "COMSettings", value));
  const std::string read = ReadIniValue(IniPath(), "PC config", "COMSettings", "");
  EXPECT_EQ(read, std::string(251, 'v'));
  ASSERT_TRUE(WriteIniValue(IniPath(), "PC config", "COMSettings", read));
  EXPECT_EQ(ReadIniValue(IniPath(), "PC config", "COMSettings", ""), read);
}

TEST_F(IniFile, AWriteReplacesTheFileWholeKeepingItsModeAndLeavesNoTemporaryFile) {
  Put(IniPath(), "[PC config]\nCOM=3\n");
  fs::permissions(IniPath(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::perms before = fs::status(IniPath()).permissions();

  ASSERT_TRUE(WriteIniValue(IniPath(), "PC config", "COM", "4"));

  EXPECT_EQ(Take(IniPath()), "[PC config]\nCOM=4\n");
  EXPECT_EQ(fs::status(IniPath()).permissions(), before);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{reinterpret_cast<const char*>(u8"тп.ini")});
}

// Every way a write can be refused is reported, leaves the old file as it
// was and leaves no temporary file behind.
TEST_F(IniFile, RefusedWriteReportsFalseAndChangesNothing) {
  {
    SCOPED_TRACE("folder replaced by a file");
    const fs::path blocker = Dir() / "blocked";
    Put(blocker, "not a folder");
    EXPECT_FALSE(WriteIniValue(blocker / fs::path(u8"тп.ini"), "PC config", "COM", "4"));
    EXPECT_EQ(Take(blocker), "not a folder");
    fs::remove(blocker);
  }
  {
    SCOPED_TRACE("a folder where the file should be");
    fs::create_directory(IniPath());
    EXPECT_FALSE(WriteIniValue(IniPath(), "PC config", "COM", "4"));
    EXPECT_TRUE(fs::is_directory(IniPath()));
    EXPECT_EQ(ReadIniValue(IniPath(), "PC config", "COM", "1"), "1");
    fs::remove(IniPath());
  }
  ExpectNoTemporaryFile();
}

// Permission bits are tried by a user they stop: on POSIX, as root, a child that
// became "nobody" (so the files it must reach are open to others); the body's
// result, or -1 when it could not run.
int AsUserStoppedByPermissions(const std::function<int()>& body) {
#if defined(_WIN32)
  return body();
#else
  return TestSupport::AsUserStoppedByPermissions(body);
#endif
}

TEST_F(IniFile, ReadOnlyFileRefusesTheWriteAndInAReadOnlyFolderItIsWrittenInPlace) {
#if defined(_WIN32)
  if (!PermissionsBind()) GTEST_SKIP() << "a read-only file stays writable for this user (Wine as root)";
#endif
  const std::string content = "[PC config]\r\nCOM=3\r\nCOMSettings=9600,n,8,2\r\n";
  const auto removeSettings = [this] {
    return WriteIniValue(IniPath(), "PC config", "COMSettings", std::nullopt) ? 1 : 0;
  };
  {
    SCOPED_TRACE("read-only file");
    Put(IniPath(), content);
    fs::permissions(IniPath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
#if !defined(_WIN32)
    fs::permissions(Dir(), fs::perms(0755));  // reached by "nobody", who may not make a file in it
#endif
    EXPECT_EQ(AsUserStoppedByPermissions(removeSettings), 0);
    EXPECT_EQ(Take(IniPath()), content);
  }
#if !defined(_WIN32)  // a read-only attribute on a Windows folder does not stop new files
  {
    SCOPED_TRACE("read-only folder: the writable file is rewritten in place, and a shorter text leaves no tail");
    fs::permissions(IniPath(), fs::perms(0666));
    fs::permissions(Dir(), fs::perms(0555));
    EXPECT_EQ(AsUserStoppedByPermissions(removeSettings), 1);
    fs::permissions(Dir(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Take(IniPath()), "[PC config]\r\nCOM=3\r\n");
  }
#endif
  ExpectNoTemporaryFile();
}

#if !defined(_WIN32)
// A write that fails part-way (here: the file size limit) leaves the old file
// byte for byte; root is bound by the limit as anyone is.
TEST_F(IniFile, AWriteCutShortLeavesTheOldFileWhole) {
  const std::string content = "[PC config]\r\nCOM=3\r\nCOMSettings=9600,n,8,2\r\n" + std::string(200, ';') + "\r\n";
  Put(IniPath(), content);
  const int written = TestSupport::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of ending the process
    const rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    return WriteIniValue(IniPath(), "PC config", "COM", "4") ? 1 : 0;
  });
  EXPECT_EQ(written, 0) << "the cut write was reported as done (1), or the child failed";
  EXPECT_EQ(Take(IniPath()), content);
  ExpectNoTemporaryFile();
}

// A read-only file is refused even where its folder would let a rename replace
// it. As root, permission bits bind nobody, so the write runs as the user nobody.
TEST_F(IniFile, ReadOnlyFileIsRefusedInAWritableFolder) {
  const fs::path folder = Dir() / "own";
  fs::create_directory(folder);
  const fs::path file = folder / fs::path(u8"тп.ini");
  const std::string content = "[PC config]\r\nCOM=3\r\n";
  Put(file, content);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const bool root = geteuid() == 0;
  if (root) {
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    fs::permissions(Dir(), fs::perms::others_exec, fs::perm_options::add);
  } else if (!PermissionsBind()) {
    GTEST_SKIP() << "permission bits do not stop this user";
  }
  const int written = TestSupport::RunInChild([&] {
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    return WriteIniValue(file, "PC config", "COM", "4") ? 1 : 0;
  });
  EXPECT_EQ(written, 0) << "the read-only file was written (1), or the child failed";
  EXPECT_EQ(Take(file), content);
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}
#endif

#if !defined(_WIN32)
TEST_F(IniFile, SpecialFilesAreNeitherReadNorReplaced) {
  ASSERT_EQ(::mkfifo(IniPath().c_str(), 0600), 0);
  // Opening a FIFO would wait for a writer forever.
  EXPECT_EQ(ReadIniValue(IniPath(), "PC config", "COM", "1"), "1");
  EXPECT_FALSE(WriteIniValue(IniPath(), "PC config", "COM", "4"));
  EXPECT_TRUE(fs::is_fifo(IniPath()));
}

TEST_F(IniFile, AWriteGoesThroughASymbolicLink) {
  const fs::path real = Dir() / "real.ini";
  Put(real, "[PC config]\nCOM=3\n");
  fs::create_symlink(real, IniPath());

  ASSERT_TRUE(WriteIniValue(IniPath(), "PC config", "COM", "4"));

  EXPECT_TRUE(fs::is_symlink(IniPath()));
  EXPECT_EQ(Take(real), "[PC config]\nCOM=4\n");
}
#endif

TEST_F(IniFile, JunkFilesAreReadAndRewrittenWithoutHarm) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string junk(random() % 4096, '\0');
    for (char& c : junk) c = static_cast<char>(random());
    if (round % 3 == 0) junk += "\n[PC config]\nCOM";  // a section ending in a line without "="
    Put(IniPath(), junk);

    (void)ReadIniValue(IniPath(), "PC config", "COM", "1");
    ASSERT_TRUE(WriteIniValue(IniPath(), "PC config", "COM", "5")) << round;
    EXPECT_EQ(ReadIniValue(IniPath(), "PC config", "COM", "1"), "5") << round;
    ASSERT_TRUE(WriteIniValue(IniPath(), "PC config", "COM", std::nullopt)) << round;
    EXPECT_EQ(ReadIniValue(IniPath(), "PC config", "COM", "1"), "1") << round;
  }
}

}  // namespace
