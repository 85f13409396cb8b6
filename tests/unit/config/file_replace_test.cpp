// Replacing a file whole (the PDF of a record; the INI's own cases are in
// ini_file_test): why it could not be written comes back in words for the bench,
// and a failure leaves neither a changed file nor a temporary one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/file_error_text.h"
#include "config/file_replace.h"
#include "tests/unit/config/temp_folder.h"

#if !defined(_WIN32)
#include "tests/support/run_in_child.h"
#include "tests/unit/config/failing_flush.h"
#endif

namespace {

namespace fs = std::filesystem;
using Module2::FileErrorText;
using Module2::ReplaceFile;

class FileReplace : public Tests::Config::TempFolderTest {};

TEST_F(FileReplace, WritesTheBytesWholeAndLeavesNothingBeside) {
  const fs::path file = Dir() / fs::path(u8"протокол.pdf");
  ASSERT_FALSE(ReplaceFile(file, "first"));
  ASSERT_FALSE(ReplaceFile(file, "second"));
  EXPECT_EQ(Take(file), "second");
  EXPECT_EQ(FolderNames().size(), 1U);
}

TEST_F(FileReplace, SaysWhyItCouldNotWrite) {
  Put(Dir() / "a-file", "x");
  fs::create_directory(Dir() / "a-folder");
  const struct {
    fs::path path;
    const char* why;
  } cases[] = {
    {Dir() / "missing" / "record.pdf", "нет такой папки"},
    {Dir() / "a-folder", "на месте файла папка"},
#if !defined(_WIN32)                                       // Windows says "no such path" to both
    {Dir() / "a-file" / "record.pdf", "нет такой папки"},  // the folder is a file
    {Dir() / (std::string(300, 'x') + ".pdf"), "имя файла слишком длинное"},
#endif
  };
  for (const auto& c : cases) {
    const std::error_code error = ReplaceFile(c.path, "bytes");
    EXPECT_TRUE(error) << c.path;
    EXPECT_EQ(FileErrorText(error), c.why) << c.path << ": " << error.message();
  }
  EXPECT_EQ(Take(Dir() / "a-file"), "x");
  EXPECT_EQ(FolderNames().size(), 2U);
}

#if !defined(_WIN32)
// A read-only folder and a read-only file, for a user the permission bits stop.
TEST_F(FileReplace, AReadOnlyFolderOrFileIsRefusedAndLeftAsItWas) {
  const fs::path file = Dir() / "record.pdf";
  Put(file, "old");
  fs::permissions(file, fs::perms(0444));
  fs::permissions(Dir(), fs::perms(0555));
  const int result = Tests::Support::AsUserStoppedByPermissions([&] {
    const bool fileRefused = FileErrorText(ReplaceFile(file, "new")) == "нет доступа";
    const bool folderRefused = FileErrorText(ReplaceFile(Dir() / "other.pdf", "new")) == "нет доступа";
    return (fileRefused ? 0 : 1) + (folderRefused ? 0 : 2);
  });
  fs::permissions(Dir(), fs::perms::owner_all, fs::perm_options::add);
  ASSERT_NE(result, -1) << "could not run as a user stopped by permissions";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Take(file), "old");
  EXPECT_EQ(FolderNames().size(), 1U);
}

// Bytes the disk did not confirm are no file: the flush fails, the old file stays
// whole and nothing is left beside it.
TEST_F(FileReplace, AFileNotFlushedToTheDiskLeavesTheOldOne) {
  const fs::path file = Dir() / "record.pdf";
  Put(file, "old");
  const int refused = Tests::Config::RefusedFlushes();
  {
    const Tests::Config::FailingFlush failing;
    EXPECT_EQ(ReplaceFile(file, "new"), std::make_error_code(std::errc::io_error));
  }
  EXPECT_GT(Tests::Config::RefusedFlushes(), refused);
  EXPECT_EQ(Take(file), "old");
  EXPECT_EQ(FolderNames().size(), 1U);
}

TEST_F(FileReplace, ALinksTargetIsReplacedAndTheLinkStays) {
  fs::create_directory(Dir() / "shared");
  const fs::path target = Dir() / "shared" / "record.pdf";
  Put(target, "old");
  const fs::path link = Dir() / "record.pdf";
  fs::create_symlink(target, link);
  ASSERT_FALSE(ReplaceFile(link, "new"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(Take(target), "new");
}
#endif

}  // namespace
