/*
 * Parses the text of a gateway address into host, port and framing, or gives the reason it is
 * refused, worded for the user. ParseGatewayAddress removes an optional "rtu:" or "mbap:" prefix.
 * It then splits host from port, around brackets or at the last colon, and checks each part.
 * GatewayText adds the brackets back, so an address it parsed comes back with the same host and
 * port.
 */
#include "port/gateway_address.h"

#include <algorithm>

namespace Port {
namespace {

GatewayParse Refused(std::string why) { return {std::nullopt, std::move(why)}; }

bool HostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

bool NamesGateway(std::string_view name) { return name.find(':') != std::string_view::npos; }

GatewayParse ParseGatewayAddress(std::string_view text) {
  const std::string shown(text);
  // Whitespace is refused first, so a pasted trailing newline never ends up in the host or the
  // port.
  if (std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }))
    return Refused("адрес шлюза \"" + shown + "\" содержит пробел");
  GatewayAddress out;
  for (const auto& [prefix, mode] : {std::pair{std::string_view("rtu:"), GatewayMode::Rtu},
                                     std::pair{std::string_view("mbap:"), GatewayMode::Mbap}}) {
    if (text.substr(0, prefix.size()) == prefix) {
      out.mode = mode;
      text.remove_prefix(prefix.size());
      break;
    }
  }
  std::string_view host;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return Refused("адрес шлюза \"" + shown + "\": нет закрывающей скобки");
    // "[]:502" leaves the host empty, which is refused below.
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (rest.empty() || rest.front() != ':') return Refused("адрес шлюза \"" + shown + "\": не указан порт");
    port = rest.substr(1);
    const bool ipv6 = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
    if (!host.empty() && !ipv6) return Refused("адрес шлюза \"" + shown + "\": в скобках не адрес IPv6");
  } else {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return Refused("адрес шлюза \"" + shown + "\": не указан порт");
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos)
      return Refused("адрес шлюза \"" + shown + "\": адрес IPv6 пишется в скобках, [адрес]:порт");
    if (!std::all_of(host.begin(), host.end(), HostCharacter))
      return Refused("адрес шлюза \"" + shown + "\": недопустимый знак в имени узла");
  }
  if (host.empty()) return Refused("адрес шлюза \"" + shown + "\": не указан узел");
  if (port.empty()) return Refused("адрес шлюза \"" + shown + "\": не указан порт");
  uint32_t number = 0;
  for (const char c : port) {
    // The check before each digit keeps the number from overflowing: "700000" stops at its sixth
    // digit, since 70000 is over 65535.
    if (c < '0' || c > '9' || number > 65535) return Refused("адрес шлюза \"" + shown + "\": порт не число 1..65535");
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  if (number == 0 || number > 65535) return Refused("адрес шлюза \"" + shown + "\": порт не число 1..65535");
  out.host = std::string(host);
  out.port = static_cast<uint16_t>(number);
  return {out, {}};
}

std::string GatewayText(const GatewayAddress& address) {
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

std::string GatewayModeText(GatewayMode mode) {
  switch (mode) {
    case GatewayMode::Rtu: return "кадры RTU";
    case GatewayMode::Mbap: return "Modbus TCP";
    // Auto has no text of its own and takes the text after the switch.
    case GatewayMode::Auto: break;
  }
  return "режим не определён";
}

}  // namespace Port
