#include "app/vtk_check/bench_run.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/vtk_check/headless_view.h"
#include "app/vtk_check/paced_run.h"
#include "app/vtk_check/record_output.h"
#include "app/vtk_check/stop_signals.h"
#include "check/check_engine.h"
#include "check/check_record.h"
#include "check/controller_search.h"
#include "check/recipe_file.h"
#include "check/reply_timeout.h"
#include "config/config_file.h"
#include "config/ini_file.h"
#include "exchange/exchange_step.h"
#include "memory/param_table.h"
#include "port/config_port_device_map.h"
#include "port/monotonic_clock.h"
#include "port/serial_port_service.h"
#include "register/database_sink.h"
#include "register/register_uri.h"
#include "ui/program_config_dir.h"

namespace App {
namespace {

namespace fs = std::filesystem;

// Requests a gateway that answers nothing is given before the check ends: both
// framings twice.
constexpr int32_t kMuteGatewayExchanges = 4;

int Refuse(const std::string& why) {
  std::fprintf(stderr, "vtk_check: %s\n", why.c_str());
  return 2;
}

// Steps as they end, on standard error.
class StepPrinter final : public Check::CheckEvents {
 public:
  void StepEnded(const Check::StepResult& step) override {
    std::string line = std::string(Check::StepName(step.id)) + ": " + std::string(Check::VerdictText(step.verdict));
    const std::string values = Check::MeasuresText(step);
    if (!values.empty()) line += " (" + values + ")";
    if (!step.note.empty()) line += " - " + step.note;
    std::fprintf(stderr, "%s\n", line.c_str());
  }
};

}  // namespace

int RunBenchCheck(const CheckArguments& a) {
  // The recipe first: a bad one sends no frame.
  Check::Recipe recipe;
  if (!a.recipe.empty()) {
    const Check::RecipeResult parsed = Check::ReadRecipeFile(a.recipe);
    if (!parsed.recipe) return Refuse("рецепт " + a.recipe + ": " + parsed.error);
    recipe = *parsed.recipe;
  }
  // The station and the shared register: the arguments, else the station's тп.ini.
  const fs::path ini = Gui::ProgramConfigDir() / fs::u8path(Module2::kConfigFileName);
  const std::string station = a.station.empty() ? Module2::ReadIniValue(ini, "Station", "Name", "") : a.station;
  const std::string uriText = a.registerUri.empty() ? Module2::ReadIniValue(ini, "Register", "Uri", "") : a.registerUri;
  std::optional<Register::RegisterUri> registerUri;
  if (!uriText.empty()) {
    Register::ParsedUri parsedUri = Register::ParseRegisterUri(uriText);
    if (!parsedUri.uri)
      return Refuse((a.registerUri.empty() ? "тп.ini, [Register] Uri: " : "--register: ") + parsedUri.error);
    registerUri = std::move(parsedUri.uri);
  }
  std::error_code ec;
  fs::create_directories(fs::u8path(a.reportDir), ec);
  if (!fs::is_directory(fs::u8path(a.reportDir), ec)) return Refuse("папка отчёта " + a.reportDir + " недоступна");

  const auto com = ComNumber(a.port);
  Port::PortDeviceMap map = com ? Port::ConfigPortDeviceMap(Gui::ProgramConfigDir())
                                : Port::PortDeviceMap([device = a.port](int32_t) { return device; });
  Port::SerialPortService port(map);
  std::optional<std::string> settings = a.settings;
  if (port.SetSettings(settings) != Modbus::PortResult::Ok) return Refuse("параметры линии " + a.settings);
  (void)port.SetCommPort(com.value_or(1));
  // What a gateway tells (the framing it speaks, a stray reply, a failure), as it happens.
  QObject::connect(&port, &Port::SerialPortService::GatewayNoted,
                   [](const std::string& text) { std::fprintf(stderr, "vtk_check: %s\n", text.c_str()); });
  if (const Modbus::PortResult opened = port.SetPortOpen(true); opened != Modbus::PortResult::Ok) {
    if (opened == Modbus::PortResult::SettingsRejected)
      return Refuse("порт " + a.port + " не принимает параметры линии " + a.settings);
    return Refuse("порт " + a.port + (opened == Modbus::PortResult::PortInUse ? " занят" : " не открывается"));
  }
  if (port.Gateway() != nullptr && port.AwaitGateway() != Modbus::PortResult::Ok) return 2;  // told by the gateway
  const bool gateway = port.Gateway() != nullptr;
  const StopSignals stop;
  Check::CheckState state;
  // The outputs a write switched on and no acknowledged write has switched off since
  // may still be on: the operator must know before unplugging the unit.
  auto vanished = [&](const Check::OwnRequests* own = nullptr) {
    const std::string left = own != nullptr ? Check::OutputsMaybeOnText(*own) : std::string();
    if (!left.empty()) std::fprintf(stderr, "vtk_check: %s\n", left.c_str());
    if (!gateway) return Refuse("порт " + a.port + " пропал; проверка не завершена");
    // The gateway's failure, not the unit's.
    std::string why = "связь со шлюзом " + Port::GatewayText(port.Gateway()->Address()) + " потеряна; " +
                      (a.find && !state.running ? "поиск" : "проверка") + " не завершена";
    if (state.analogTouched) why += "; аналоговые выходы 4-20 мА могут остаться не на 4 мА";
    return Refuse(why);
  };
  // A gateway that took the connection and answered nothing in either framing, or
  // nothing at all in the framing forced, is named: the gateway, its line or the
  // unit behind it, never a verdict on the unit alone.
  auto gatewayMute = [&] {
    return gateway && (port.Gateway()->Mode() == Port::GatewayMode::Auto || port.Gateway()->SilentSinceConnect());
  };
  auto refuseMute = [&] {
    const std::string name = "шлюз " + Port::GatewayText(port.Gateway()->Address());
    if (port.Gateway()->Mode() == Port::GatewayMode::Auto)
      return Refuse(name + " принимает соединение, но не отвечает ни кадрами RTU, ни Modbus TCP");
    return Refuse(name + " (" + Port::GatewayModeText(port.Gateway()->Mode()) +
                  ") принимает соединение, но ничего не отвечает: проверьте шлюз, его линию RS-485 и контроллер");
  };

  const Modbus::Variant& variant = a.io ? Modbus::kIoVariant : Modbus::kFullVariant;
  Modbus::ExchangeState exchange;
  HeadlessView view;
  view.address = a.address;
  EEPROM::ParamTable params;
  EEPROM::BuildParamTable(params);
  Modbus::Link link{exchange, port, view, variant, params};
  // A signal is obeyed between exchanges: the run ends, then the caller stops what it ran.
  bool stopAsked = false;
  auto interrupted = [&] {
    if (stopAsked || stop.Caught() == 0) return false;
    stopAsked = true;
    return true;
  };

  if (a.find) {
    Check::SearchState search;
    Check::SearchTap tap(search, exchange.txQueue, &Port::MonotonicMicros);
    Modbus::AttachTap(exchange, tap);
    Check::SearchLink searchLink{exchange, port};
    // Through a gateway only the addresses: its serial speed is its own setting.
    Check::StartSearch(search, {a.settings, !gateway});
    if (gateway) std::fprintf(stderr, "vtk_check: поиск через шлюз: только адреса, скорость линии задана в шлюзе\n");
    // A controller that answers late (behind a gateway) must be found too: --reply-timeout
    // holds for the search's probes as for the check's requests.
    exchange.Pace.replyTimeoutUs =
        int64_t{a.replyTimeoutMs.value_or(gateway ? Port::kGatewayReplyTimeoutMs : Check::kSearchReplyTimeoutMs)} *
        1000;
    std::string shown;
    PacedRun run{link, port,
                 [&](int64_t) {
                   Check::AdvanceSearch(search, searchLink);
                   const std::string progress =
                       Check::SearchSpeedText(search) + ": " + Check::SearchProgressText(search);
                   if (search.running && progress != shown && search.judged % 16 == 0)
                     std::fprintf(stderr, "%s\n", progress.c_str());
                   shown = progress;
                   return search.running;
                 },
                 interrupted};
    const RunEnd end = RunPacedByLine(run);
    Modbus::DetachTap(exchange, tap);
    if (end == RunEnd::PortVanished) return vanished();
    if (end == RunEnd::Interrupted) {
      Check::CancelSearch(search, searchLink);
      std::fprintf(stderr, "vtk_check: поиск прерван\n");
      return stop.ExitCode();
    }
    if (!search.found && gatewayMute()) return refuseMute();
    if (!search.found) return Refuse("контроллер не найден");
    view.address = search.found->address;
    settings = search.found->settings;
    if (gateway)
      std::fprintf(stderr, "Найден контроллер: адрес %d\n", int(search.found->address));
    else
      std::fprintf(stderr, "Найден контроллер: адрес %d, %s\n", int(search.found->address), settings->c_str());
  }

  Check::OwnRequestsTap tap(state.own, &Port::MonotonicMicros);
  Modbus::AttachTap(exchange, tap);
  StepPrinter printer;
  Check::CheckLink checkLink{exchange, variant, &printer};
  Check::CheckOptions options;
  options.recipe = recipe;
  options.attended = false;
  options.analogOutputs = variant.hasAnalogPanel;
  // A gateway's own turn comes on top of the recipe's timeout unless --reply-timeout says otherwise.
  const int32_t recipeTimeoutMs =
      gateway ? std::max(recipe.replyTimeoutMs, Port::kGatewayReplyTimeoutMs) : recipe.replyTimeoutMs;
  exchange.Pace.replyTimeoutUs = int64_t{a.replyTimeoutMs.value_or(recipeTimeoutMs)} * 1000;
  const QDateTime started = QDateTime::currentDateTime();
  Check::StartCheck(state, options, Port::MonotonicMicros() / 1000);
  PacedRun run{link, port,
               [&](int64_t nowMs) {
                 // Nothing back in either framing after a few requests: the gateway, not the unit.
                 if (gatewayMute() && Check::LinkExchangesMade(state) >= kMuteGatewayExchanges) return false;
                 Check::AdvanceCheck(state, checkLink, nowMs);
                 return Check::CheckBusy(state);
               },
               interrupted};
  RunEnd end = RunPacedByLine(run);
  if (end == RunEnd::Interrupted) {
    // As the window's "Остановить": the outputs off and the 4-20 mA at 4 mA, then the record.
    std::fprintf(stderr, "vtk_check: проверка прервана сигналом, выходы отключаются\n");
    Check::StopCheck(state, checkLink, Port::MonotonicMicros() / 1000);
    end = RunPacedByLine(run);
  }
  Modbus::DetachTap(exchange, tap);
  if (end == RunEnd::PortVanished) return vanished(&state.own);
  if (gatewayMute()) return refuseMute();
  // The link lost before the switching off was acknowledged: the record is written,
  // and the operator told.
  if (const std::string left = Check::OutputsMaybeOnText(state.own); !left.empty())
    std::fprintf(stderr, "vtk_check: %s\n", left.c_str());
  const double seconds = double(state.endedMs - state.startedMs) / 1000.0;

  Check::RecordHeader header;
  header.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  header.dateTime = started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  header.isoTime = started.toOffsetFromUtc(started.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
  header.station = station;
  header.program = "vtk_check";
  header.programVersion = VTK_PROGRAM_VERSION;
  header.operatorName = a.operatorName;
  header.serialNumber = a.serial;
  header.port = a.port;
  // Through a gateway the line settings are the gateway's: the record names its framing.
  header.settings = gateway ? "шлюз, " + Port::GatewayModeText(port.Gateway()->Mode()) : settings.value_or("");
  header.address = view.address;
  std::vector<Check::RegisterSink*> shared;
  std::optional<Register::DatabaseSink> database;
  if (registerUri) shared.push_back(&database.emplace(*registerUri, fs::u8path(a.reportDir)));
  const int code = WriteAndReportRecord(Check::MakeRecord(state, header), seconds, a.reportDir, shared, a.unit);
  // A stop by signal says so, unless the record itself is missing.
  if (stop.Caught() != 0 && code != kExitRecordNotWritten) return stop.ExitCode();
  return code;
}

}  // namespace App
