#include "app/vtk_check/check_arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "config/line_settings.h"
#include "port/gateway_address.h"

namespace App {

const char* const kCheckUsage =
    "Использование: vtk_check --port COM3|/dev/ttyUSB0|HOST:PORT [--port ...] [--settings 9600,n,8,2]\n"
    "                 [--address N [--address ...] | --find]\n"
    "                 [--recipe FILE] [--report DIR] [--serial SN [--serial ...]] [--operator NAME] [--io]\n"
    "                 [--reply-timeout MS] [--station NAME] [--register postgresql://USER@HOST/DB]\n"
    "Несколько --port: блоки проверяются одновременно, --serial и --address по одному на порт\n"
    "в том же порядке (--address можно один на все); код выхода - худший из блоков.\n"
    "Коды выхода: 0 - все проведённые проверки пройдены, 1 - проверка не пройдена,\n"
    "2 - проверку нельзя провести (порт, контроллер не найден, порт пропал, рецепт, аргументы),\n"
    "3 - протокол или строка журнала проверок не записаны,\n"
    "128+N - остановлена сигналом N (выходы отключены, протокол \"Проверка прервана\").\n";

namespace {

std::optional<int32_t> Number(const std::string& text) {
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The speeds that port dialogs offer (Windows' list): another is a typing error, and a
// check run at it would record a speed no bench uses.
constexpr std::array<int32_t, 17> kDialogSpeeds{110,   300,   600,   1200,   2400,   4800,   9600,   14400, 19200,
                                                38400, 56000, 57600, 115200, 128000, 230400, 256000, 460800};

}  // namespace

std::optional<int32_t> ComNumber(const std::string& port) {
  if (port.size() < 4) return std::nullopt;
  std::string head = port.substr(0, 3);
  for (char& c : head) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (head != "COM") return std::nullopt;
  const auto n = Number(port.substr(3));
  if (!n || *n < 1 || *n > 255) return std::nullopt;
  return n;
}

ParsedArguments ParseCheckArguments(const std::vector<std::string>& args) {
  CheckArguments a;
  bool addressGiven = false;
  std::set<std::string> given;  // options of one value seen so far
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    auto fail = [](std::string why) { return ParsedArguments{std::nullopt, std::move(why)}; };
    if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (arg == "--unit") {  // set by vtk_check for each unit it runs side by side
      const auto v = value();
      const auto n = v ? Number(*v) : std::nullopt;
      if (!n || *n < 1 || *n > 999) return fail("--unit: допустимо 1..999");
      a.unit = *n;
    } else if (arg == "--find") {
      a.find = true;
    } else if (arg == "--io") {
      a.io = true;
    } else if (arg == "--port" || arg == "--settings" || arg == "--address" || arg == "--recipe" || arg == "--report" ||
               arg == "--serial" || arg == "--operator" || arg == "--reply-timeout" || arg == "--station" ||
               arg == "--register") {
      const auto v = value();
      if (!v) return fail(arg + ": нужно значение");
      // The last of two would silently win: a typing error. A port, a serial number and
      // an address repeat for several units, which the count of ports checks below.
      const bool perUnit = arg == "--port" || arg == "--serial" || arg == "--address";
      if (!perUnit && !given.insert(arg).second) return fail(arg + " указан дважды");
      if (arg == "--port") {
        for (const std::string& port : a.ports)
          if (port == *v) return fail("--port указан дважды: " + *v);
        a.ports.push_back(*v);
      }
      if (arg == "--settings") {
        const auto line = Module2::ParseLineSettings(*v);
        if (!line) return fail("--settings: непонятные параметры линии: " + *v);
        if (std::find(kDialogSpeeds.begin(), kDialogSpeeds.end(), line->baud) == kDialogSpeeds.end())
          return fail("--settings: скорости " + std::to_string(line->baud) +
                      " нет среди скоростей порта (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 и др.)");
        a.settings = *v;
      }
      if (arg == "--address") {
        const auto n = Number(*v);
        if (n == 0) return fail("--address 0: широковещательный адрес, на него контроллер не отвечает");
        if (!n || *n < 1 || *n > 127) return fail("--address: допустимо 1..127, не " + *v);
        a.addresses.push_back(*n);
        addressGiven = true;
      }
      if (arg == "--reply-timeout") {
        const auto n = Number(*v);
        if (!n || *n < 10 || *n > 10000) return fail("--reply-timeout: допустимо 10..10000 мс, не " + *v);
        a.replyTimeoutMs = *n;
      }
      if (arg == "--recipe") a.recipe = *v;
      if (arg == "--report") a.reportDir = *v;
      if (arg == "--serial") a.serials.push_back(*v);
      if (arg == "--operator") a.operatorName = *v;
      if (arg == "--station") a.station = *v;
      if (arg == "--register") {
        if (v->empty()) return fail("--register: нужен адрес базы");
        a.registerUri = *v;
      }
    } else {
      return fail("неизвестный аргумент: " + arg);
    }
  }
  if (a.help) return {a, {}};
  if (a.ports.empty()) return {std::nullopt, "не указан порт (--port)"};
  const size_t units = a.ports.size();
  // One unit: as any option of one value, twice is a typing error.
  if (units == 1 && a.serials.size() > 1) return {std::nullopt, "--serial указан дважды"};
  if (units == 1 && a.addresses.size() > 1) return {std::nullopt, "--address указан дважды"};
  const std::string perPort = "портов " + std::to_string(units);
  if (a.serials.size() > 1 && a.serials.size() != units)
    return {std::nullopt, "--serial: дан " + std::to_string(a.serials.size()) + " раз, а " + perPort};
  if (a.serials.size() == 1 && units > 1)
    return {std::nullopt, "--serial: нужен для каждого из " + std::to_string(units) + " портов или ни одного"};
  if (a.addresses.size() > 1 && a.addresses.size() != units)
    return {std::nullopt, "--address: дан " + std::to_string(a.addresses.size()) + " раз, а " + perPort};
  a.port = a.ports.front();
  if (!a.serials.empty()) a.serial = a.serials.front();
  if (!a.addresses.empty()) a.address = a.addresses.front();
  if (a.find && addressGiven) return {std::nullopt, "--address и --find вместе не используются"};
  for (const std::string& port : a.ports) {
    if (port.rfind("COM", 0) == 0 && !ComNumber(port)) return {std::nullopt, "--port: нет такого порта: " + port};
    if (Port::NamesGateway(port)) {
      if (const Port::GatewayParse gateway = Port::ParseGatewayAddress(port); !gateway.address)
        return {std::nullopt, "--port: " + gateway.error};
    }
  }
  return {a, {}};
}

}  // namespace App
