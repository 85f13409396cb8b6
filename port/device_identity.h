#pragma once
// Whether the name of a vanished port may stand for the same device again. A
// replugged USB adapter gets its node and its /dev/serial/by-id link made anew, and
// socat makes its links anew: such a name is opened again. A pseudo-terminal
// number goes to whichever program asks for one next, so a raw /dev/pts/N, or a
// link left in place pointing at one, would lead to a stranger's line: never again.
// Qt-free; taken at the opening and compared at every attempt to reopen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Port {

// One file as the system knows it: a file made anew after this one was removed
// differs in its inode, or else in the time its inode last changed.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

struct DeviceIdentity {
  bool known = false;             // false where the platform names ports otherwise (COMn)
  std::vector<FileStamp> links;   // each symbolic link on the way from the name to the node
  std::optional<FileStamp> node;  // the file the name leads to; none when it leads nowhere
  bool pseudoTerminal = false;    // the node is a pseudo-terminal's device side
};

// What `name` stands for now.
DeviceIdentity ReadDeviceIdentity(const std::string& name);

// True when a name that stood for `opened` at the opening may stand for the same
// device `now`: it leads to a node, and a link on the way was made anew or the
// node is no pseudo-terminal. Unknown records (Windows) always may, as before.
bool MayBeTheSameDevice(const DeviceIdentity& opened, const DeviceIdentity& now);

}  // namespace Port
