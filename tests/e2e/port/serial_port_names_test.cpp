#include "port/serial_port_names.h"

#include <gtest/gtest.h>

namespace {

TEST(PortNames, ComPortNumbersCountFromOne) {
#ifdef _WIN32
  EXPECT_EQ(Port::DefaultPortDevice(1), "COM1");
  EXPECT_EQ(Port::DefaultPortDevice(16), "COM16");
#else
  EXPECT_EQ(Port::DefaultPortDevice(1), "/dev/ttyS0");
  EXPECT_EQ(Port::DefaultPortDevice(16), "/dev/ttyS15");
#endif
}

}  // namespace
