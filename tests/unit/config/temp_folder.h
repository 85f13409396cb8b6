#pragma once
// A fresh temporary folder per test, with helpers to put and take whole files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace Tests::Config {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("vtk_config_test_" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
  }

  void TearDown() override {
    std::error_code ec;
    // Undo any read-only setting a test made, so the folder can go.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  const std::filesystem::path& Dir() const { return dir_; }
  std::filesystem::path IniPath() const { return dir_ / std::filesystem::path(u8"тп.ini"); }

  static void Put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
  }

  static std::string Take(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(reinterpret_cast<const char*>(entry.path().filename().u8string().c_str()));
    return names;
  }

  // Whether a read-only file refuses this user a write. It does not for the
  // superuser, nor under Wine run as root (Wine maps the read-only attribute to
  // mode bits, which root ignores), so read-only cases ask by trying.
  bool PermissionsBind() const {
    const std::filesystem::path probe = dir_ / "read-only-probe";
    Put(probe, "x");
    std::filesystem::permissions(probe, std::filesystem::perms::owner_read);
    const bool refused = !std::ofstream(probe, std::ios::binary | std::ios::app).is_open();
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
    std::filesystem::remove(probe);
    return refused;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace Tests::Config
