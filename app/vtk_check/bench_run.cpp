#include "app/vtk_check/bench_run.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "app/vtk_check/headless_view.h"
#include "app/vtk_check/record_output.h"
#include "check/check_engine.h"
#include "check/check_record.h"
#include "check/controller_search.h"
#include "check/recipe_file.h"
#include "exchange/exchange_step.h"
#include "memory/param_table.h"
#include "port/config_port_device_map.h"
#include "port/monotonic_clock.h"
#include "port/serial_port_service.h"
#include "port/step_spacing.h"
#include "ui/program_config_dir.h"

namespace App {
namespace {

namespace fs = std::filesystem;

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

// The exchange on the 50 ms precise timer, as the window runs it (with its step
// spacing), and `after` called after every step until it returns false.
template <typename After>
void RunTicks(Modbus::Link& link, const std::optional<std::string>& settings, After after) {
  QEventLoop loop;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(50);
  Port::StepGate gate;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!Port::StepDue(gate, Port::MonotonicMicros())) return;
    const int32_t sent = Modbus::ExchangeStep(link);
    Port::StepDone(gate, Port::MonotonicMicros(), settings, sent);
    if (!after(*gate.lastStepUs / 1000)) loop.quit();
  });
  timer.start();
  loop.exec();
}

}  // namespace

int RunBenchCheck(const CheckArguments& a) {
  // The recipe first: a bad one sends no frame.
  Check::Recipe recipe;
  if (!a.recipe.empty()) {
    const Check::RecipeResult parsed = Check::ReadRecipeFile(a.recipe);
    if (!parsed.recipe) return Refuse("рецепт " + a.recipe + ": " + parsed.error);
    recipe = *parsed.recipe;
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
  if (port.SetPortOpen(true) != Modbus::PortResult::Ok) return Refuse("порт " + a.port + " не открывается");

  const Modbus::Variant& variant = a.io ? Modbus::kIoVariant : Modbus::kFullVariant;
  Modbus::ExchangeState exchange;
  HeadlessView view;
  view.address = a.address;
  EEPROM::ParamTable params;
  EEPROM::BuildParamTable(params);
  Modbus::Link link{exchange, port, view, variant, params};

  if (a.find) {
    Check::SearchState search;
    Check::OwnRequestsTap tap(search.own, &Port::MonotonicMicros);
    Modbus::AttachTap(exchange, tap);
    Check::SearchLink searchLink{exchange, port};
    Check::StartSearch(search, {a.settings, true});
    std::string shown;
    RunTicks(link, settings, [&](int64_t) {
      Check::AdvanceSearch(search, searchLink);
      const std::string progress = Check::SearchSpeedText(search) + ": " + Check::SearchProgressText(search);
      if (search.running && progress != shown && search.judged % 16 == 0)
        std::fprintf(stderr, "%s\n", progress.c_str());
      shown = progress;
      return search.running;
    });
    Modbus::DetachTap(exchange, tap);
    if (!search.found) return Refuse("контроллер не найден");
    view.address = search.found->address;
    settings = search.found->settings;
    std::fprintf(stderr, "Найден контроллер: адрес %d, %s\n", int(search.found->address), settings->c_str());
  }

  Check::CheckState state;
  Check::OwnRequestsTap tap(state.own, &Port::MonotonicMicros);
  Modbus::AttachTap(exchange, tap);
  StepPrinter printer;
  Check::CheckLink checkLink{exchange, variant, &printer};
  Check::CheckOptions options;
  options.recipe = recipe;
  options.attended = false;
  options.analogOutputs = variant.hasAnalogPanel;
  const QDateTime started = QDateTime::currentDateTime();
  Check::StartCheck(state, options, Port::MonotonicMicros() / 1000);
  RunTicks(link, settings, [&](int64_t nowMs) {
    Check::AdvanceCheck(state, checkLink, nowMs);
    return Check::CheckBusy(state);
  });
  Modbus::DetachTap(exchange, tap);
  const double seconds = double(state.endedMs - state.startedMs) / 1000.0;

  Check::RecordHeader header;
  header.dateTime = started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  header.program = "vtk_check";
  header.programVersion = VTK_PROGRAM_VERSION;
  header.operatorName = a.operatorName;
  header.serialNumber = a.serial;
  header.port = a.port;
  header.settings = settings.value_or("");
  header.address = view.address;
  return WriteAndReportRecord(Check::MakeRecord(state, header), seconds, a.reportDir);
}

}  // namespace App
