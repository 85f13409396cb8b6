// Whether a vanished port's name is opened again: only when it may stand for the
// same device. The rule on records of every kind, then the records read from real
// links and nodes (POSIX).
#include "port/device_identity.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#endif

namespace {

using Port::DeviceIdentity;
using Port::FileStamp;
using Port::MayBeTheSameDevice;

constexpr FileStamp kLink{1, 100, 5};
constexpr FileStamp kLinkAnew{1, 101, 9};  // removed and made again: another inode
constexpr FileStamp kInnerLink{1, 200, 5};
constexpr FileStamp kPts{2, 8, 5};
constexpr FileStamp kPtsAnew{2, 8, 9};  // same number, made later
constexpr FileStamp kUsb{3, 50, 5};
constexpr FileStamp kUsbAnew{3, 77, 9};

DeviceIdentity Name(std::vector<FileStamp> links, std::optional<FileStamp> node, bool pty) {
  return DeviceIdentity{true, std::move(links), node, pty};
}

struct SameDeviceCase {
  const char* what;
  DeviceIdentity opened;
  DeviceIdentity now;
  bool reopened;
};

TEST(DeviceIdentity, OnlyANameThatMayStandForTheSameDeviceIsReopened) {
  const SameDeviceCase cases[] = {
      {"a raw pseudo-terminal whose number went to a stranger", Name({}, kPts, true), Name({}, kPtsAnew, true), false},
      {"a link left dangling by a killed program", Name({kLink}, kPts, true), Name({kLink}, std::nullopt, false),
       false},
      {"a link left in place, its number taken again", Name({kLink}, kPts, true), Name({kLink}, kPtsAnew, true), false},
      {"a link made anew (socat again)", Name({kLink}, kPts, true), Name({kLinkAnew}, kPtsAnew, true), true},
      {"a link made anew further down the chain", Name({kLink, kInnerLink}, kPts, true),
       Name({kLink, kLinkAnew}, kPtsAnew, true), true},
      {"a link made anew that leads nowhere yet", Name({kLink}, kPts, true), Name({kLinkAnew}, std::nullopt, false),
       false},
      {"the very same pseudo-terminal, never gone", Name({}, kPts, true), Name({}, kPts, true), true},
      {"a replugged adapter's node made anew", Name({}, kUsb, false), Name({}, kUsbAnew, false), true},
      {"an adapter's by-id link made anew", Name({kLink}, kUsb, false), Name({kLinkAnew}, kUsbAnew, false), true},
      {"a hand-made link to an adapter's node made anew", Name({kLink}, kUsb, false), Name({kLink}, kUsbAnew, false),
       true},
      {"a serial node that never went away", Name({}, kUsb, false), Name({}, kUsb, false), true},
      {"a node that is gone", Name({}, kUsb, false), Name({}, std::nullopt, false), false},
      {"a platform without such records (COMn)", DeviceIdentity{}, DeviceIdentity{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MayBeTheSameDevice(c.opened, c.now), c.reopened);
  }
}

#ifdef _WIN32

TEST(DeviceIdentity, ComNamesKeepNoRecordAndAreReopenedAsBefore) {
  EXPECT_FALSE(Port::ReadDeviceIdentity("COM3").known);
  EXPECT_TRUE(MayBeTheSameDevice(Port::ReadDeviceIdentity("COM3"), Port::ReadDeviceIdentity("COM3")));
}

#else

namespace fs = std::filesystem;

// A temporary folder for links, and a pseudo-terminal of the test's own.
class DeviceNames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dirTemplate = (fs::temp_directory_path() / "vtk_identity.XXXXXX").string();
    ASSERT_NE(::mkdtemp(dirTemplate.data()), nullptr);
    dir_ = dirTemplate;
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    pts_ = ::ptsname(master_);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Makes `link` point at `target` as udev does: a new link renamed over the old.
  void Link(const fs::path& target, const fs::path& link) {
    const fs::path fresh = link.string() + ".new";
    fs::create_symlink(target, fresh);
    fs::rename(fresh, link);
  }

  fs::path dir_;
  int master_ = -1;
  std::string pts_;
};

TEST_F(DeviceNames, RecordsTheLinksOnTheWayAndTheNodeTheyLeadTo) {
  const auto raw = Port::ReadDeviceIdentity(pts_);
  EXPECT_TRUE(raw.known);
  EXPECT_TRUE(raw.links.empty());
  ASSERT_TRUE(raw.node.has_value());
  EXPECT_TRUE(raw.pseudoTerminal);

  // Two links deep, the inner one relative to its folder.
  Link(pts_, dir_ / "inner");
  Link("inner", dir_ / "outer");
  const auto linked = Port::ReadDeviceIdentity((dir_ / "outer").string());
  EXPECT_EQ(linked.links.size(), 2u);
  EXPECT_EQ(linked.node, raw.node);
  EXPECT_TRUE(linked.pseudoTerminal);

  const auto null = Port::ReadDeviceIdentity("/dev/null");
  ASSERT_TRUE(null.node.has_value());
  EXPECT_FALSE(null.pseudoTerminal);

  // A loop of links and a missing name lead nowhere.
  Link(dir_ / "b", dir_ / "a");
  Link(dir_ / "a", dir_ / "b");
  EXPECT_FALSE(Port::ReadDeviceIdentity((dir_ / "a").string()).node.has_value());
  EXPECT_FALSE(Port::ReadDeviceIdentity((dir_ / "absent").string()).node.has_value());
}

TEST_F(DeviceNames, ALinkMadeAnewIsReopenedOneLeftInPlaceIsNot) {
  const fs::path link = dir_ / "master";
  Link(pts_, link);
  const auto opened = Port::ReadDeviceIdentity(link.string());
  EXPECT_TRUE(MayBeTheSameDevice(opened, Port::ReadDeviceIdentity(link.string()))) << "the same pseudo-terminal";

  Link(pts_, link);  // made again, as socat does when its pair comes back
  EXPECT_TRUE(MayBeTheSameDevice(opened, Port::ReadDeviceIdentity(link.string())));

  // The pseudo-terminal is gone; its link stays, dangling, as a killed socat leaves it.
  const auto relinked = Port::ReadDeviceIdentity(link.string());
  ::close(master_);
  master_ = -1;
  EXPECT_FALSE(MayBeTheSameDevice(relinked, Port::ReadDeviceIdentity(link.string())));
  EXPECT_FALSE(MayBeTheSameDevice(Port::ReadDeviceIdentity(pts_), Port::ReadDeviceIdentity(pts_)));
}

#endif

}  // namespace
