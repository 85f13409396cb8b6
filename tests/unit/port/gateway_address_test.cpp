// Where a gateway is, as a user writes it: what is taken, what is refused and why,
// and what counts as a gateway rather than a serial device.
#include "port/gateway_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Port::GatewayMode;
using Port::NamesGateway;
using Port::ParseGatewayAddress;

// One accepted text: the host without brackets, the port, the mode taken from its prefix, and the
// text written back.
struct Taken {
  const char* text;
  const char* host;
  uint16_t port;
  GatewayMode mode;
  const char* shown;  // written back
};

// The written-back text drops the rtu:/mbap: prefix and the port's leading zero (04196 becomes
// 4196). An IPv6 host is stored bare but bracketed again when shown.
TEST(GatewayAddress, TakesIpv4HostNamesBracketedIpv6AndTheModePrefixes) {
  const Taken cases[] = {
      {"10.0.0.5:4001", "10.0.0.5", 4001, GatewayMode::Auto, "10.0.0.5:4001"},
      {"gw-3.cabinet.local:502", "gw-3.cabinet.local", 502, GatewayMode::Auto, "gw-3.cabinet.local:502"},
      {"[fe80::1]:8899", "fe80::1", 8899, GatewayMode::Auto, "[fe80::1]:8899"},
      {"[::1]:65535", "::1", 65535, GatewayMode::Auto, "[::1]:65535"},
      {"rtu:127.0.0.1:1", "127.0.0.1", 1, GatewayMode::Rtu, "127.0.0.1:1"},
      {"mbap:[2001:db8::5]:502", "2001:db8::5", 502, GatewayMode::Mbap, "[2001:db8::5]:502"},
      {"localhost:04196", "localhost", 4196, GatewayMode::Auto, "localhost:4196"},
  };
  for (const Taken& c : cases) {
    SCOPED_TRACE(c.text);
    const Port::GatewayParse parsed = ParseGatewayAddress(c.text);
    // ASSERT stops the case before an empty address is dereferenced, and prints the parser's
    // reason.
    ASSERT_TRUE(parsed.address) << parsed.error;
    EXPECT_EQ(parsed.address->host, c.host);
    EXPECT_EQ(parsed.address->port, c.port);
    EXPECT_EQ(parsed.address->mode, c.mode);
    EXPECT_EQ(Port::GatewayText(*parsed.address), c.shown);
    // Every text the parser accepts must also count as a gateway.
    EXPECT_TRUE(NamesGateway(c.text));
  }
}

TEST(GatewayAddress, RefusesMalformedAddressesWithTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"10.0.0.5", ""},  // no colon: a serial device, not a gateway
      {"10.0.0.5:", "не указан порт"},
      {":502", "не указан узел"},
      {"[]:502", "не указан узел"},
      {"10.0.0.5:0", "порт не число 1..65535"},
      {"10.0.0.5:65536", "порт не число 1..65535"},
      {"10.0.0.5:99999999999999999999", "порт не число 1..65535"},
      {"10.0.0.5:-1", "порт не число 1..65535"},
      {"10.0.0.5:50 2", "пробел"},
      {" 10.0.0.5:502", "пробел"},
      {"10.0.0.5:502\n", "пробел"},
      {"fe80::1:502", "в скобках"},
      {"[fe80::1]502", "не указан порт"},
      {"[fe80::1:502", "закрывающей скобки"},
      {"[gw.local]:502", "не адрес IPv6"},
      {"gw/evil:502", "недопустимый знак"},
      {"rtu:", "не указан порт"},
      {"mbap::502", "не указан узел"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text);
    const Port::GatewayParse parsed = ParseGatewayAddress(text);
    EXPECT_FALSE(parsed.address);
    EXPECT_NE(parsed.error.find(why), std::string::npos) << parsed.error;
  }
}

TEST(GatewayAddress, SerialDeviceNamesAreNotGateways) {
  for (const char* name : {"/dev/ttyUSB0", "COM3", "\\\\.\\COM12", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"})
    EXPECT_FALSE(NamesGateway(name)) << name;
}

}  // namespace
