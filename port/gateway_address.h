#pragma once
// Where a gateway is: "HOST:PORT", optionally forced to one framing by a prefix
// ("rtu:HOST:PORT" passes RTU frames through, "mbap:HOST:PORT" speaks Modbus TCP);
// without one the framing is found on the first replies. HOST is an IPv4 address,
// a host name or an IPv6 address in brackets. Qt-free, so the core's cross build
// and the unit tests take it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Port {

enum class GatewayMode { Auto, Rtu, Mbap };

// How long a reply may take to begin through a gateway unless told otherwise: the
// gateway's own turn (it takes the whole request before it sends it on, and the
// whole reply before it passes it back: 10-50 ms on common ones, more over Wi-Fi
// or a VPN) on top of a controller that writes its EEPROM before it answers (up
// to 50 ms); well under the 3 s a silent gateway takes to be reported.
inline constexpr int32_t kGatewayReplyTimeoutMs = 250;

struct GatewayAddress {
  std::string host;  // without brackets
  uint16_t port = 0;
  GatewayMode mode = GatewayMode::Auto;
};

struct GatewayParse {
  std::optional<GatewayAddress> address;
  std::string error;  // why not, in the user's words, when address is empty
};

// Whether a port name means a gateway rather than a serial device: it holds a
// colon (no serial device name here does). A malformed one still means a gateway,
// so that it is refused as such and never opened as a file.
bool NamesGateway(std::string_view name);

GatewayParse ParseGatewayAddress(std::string_view text);

// "10.0.0.5:4001", "[fe80::1]:502": as a user would write it back.
std::string GatewayText(const GatewayAddress& address);

// "кадры RTU", "Modbus TCP", "режим не определён".
std::string GatewayModeText(GatewayMode mode);

}  // namespace Port
