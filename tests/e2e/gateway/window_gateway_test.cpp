// The window through a gateway that a COM number is mapped to in the configuration
// file: it reaches the controller with no other setting, finds the framing by
// itself, and when the gateway is killed and brought back it resumes by itself,
// as for a replugged adapter, with no message box, its status line naming the
// gateway meanwhile. Judged on the wire, from the
// simulator's log.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "config/config_file.h"
#include "port/config_port_device_map.h"
#include "port/serial_port_service.h"
#include "tests/fakes/scripted_message_boxes.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_harness.h"
#include "tests/support/wait_until.h"
#include "ui/analog_panel.h"
#include "ui/frm_main.h"
#include "ui/frm_main_test_access.h"
#include "ui/monitor/exchange_monitor_test_access.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using Access = Gui::frm_main::TestAccess;
using Tests::Support::ChildProcess;
using Tests::Support::WaitUntil;

// The independent gateways are pymodbus servers.
bool PymodbusInstalled() {
  return ::access("/usr/bin/python3", X_OK) == 0 &&
         std::system("/usr/bin/python3 -c 'import pymodbus' >/dev/null 2>&1") == 0;
}

// A loopback port nobody holds now.
uint16_t FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(s);
  return ntohs(a.sin_port);
}

// tests/e2e/gateway/gateway.py in front of the pair's program end.
class Gateway {
 public:
  Gateway(const fs::path& dir, const std::string& device, const char* mode, uint16_t port, const char* fault = "none")
      : log_(dir / "gw.log") {
    const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    child_ = std::make_unique<ChildProcess>(
        ChildProcess::Launch{{"/usr/bin/python3", VTK_GATEWAY_SCRIPT, "--device", device, "--mode", mode, "--port",
                              std::to_string(port), "--fault", fault},
                             {},
                             {},
                             -1,
                             out,
                             true});
    ::close(out);
  }
  bool Listening() const {
    return WaitUntil(
        [this] {
          std::ifstream in(log_);
          std::stringstream text;
          text << in.rdbuf();
          return text.str().find("listening") != std::string::npos;
        },
        20000);
  }
  void Kill() { child_->Signal(SIGKILL), child_->Wait(5000ms); }

 private:
  fs::path log_;
  std::unique_ptr<ChildProcess> child_;
};

// A loopback listener that takes connections (the kernel completes them from the
// backlog) and never reads or writes: a gateway gone mute.
struct MuteListener {
  MuteListener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = std::to_string(ntohs(a.sin_port));
  }
  ~MuteListener() { ::close(fd); }
  MuteListener(const MuteListener&) = delete;
  MuteListener& operator=(const MuteListener&) = delete;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  std::string port;
};

// vtk_sim on a pseudo-terminal pair, and gateway.py on a free loopback port in
// front of it; Ok() once both are up.
struct SimBehindGateway {
  SimBehindGateway(const fs::path& dir, const char* mode, const char* fault = "none",
                   const std::vector<std::string>& simOptions = {})
      : tcp(FreePort()) {
    if (!pty.Ok()) return;
    std::vector<std::string> args{pty.Sim()};
    args.insert(args.end(), simOptions.begin(), simOptions.end());
    sim = std::make_unique<Tests::Support::SimProcess>(args);
    if (!sim->Next("INFO", 5000ms)) return;
    gateway = std::make_unique<Gateway>(dir, pty.Master(), mode, tcp, fault);
  }
  bool Ok() const { return gateway && gateway->Listening(); }

  Tests::Support::PtyPair pty;
  uint16_t tcp;
  std::unique_ptr<Tests::Support::SimProcess> sim;
  std::unique_ptr<Gateway> gateway;
};

// "тп.ini" with COM3 mapped to `address` (a framing forced by "rtu:" or "mbap:" ahead of it).
void MapCom3(const fs::path& programDir, const std::string& address) {
  std::ofstream(Module2::ConfigFilePath(programDir), std::ios::binary)
      << "[PC config]\nCOM=3\nCOMSettings=9600,n,8,2\n[Ports]\nCOM3=" << address << "\n";
}

// The main window on the folder's file, through the real port service.
struct WindowOnFile {
  explicit WindowOnFile(const fs::path& programDir)
      : port(Port::ConfigPortDeviceMap(programDir)),
        window(Modbus::kFullVariant, port, boxes, programDir, &Gui::MakeAnalogPanel) {}
  std::string Status() const { return Access::Control<QLabel>(window, "lbl_sys_mes")->text().toStdString(); }
  // Whether the status line comes to read `expected`.
  bool StatusBecomes(const std::string& expected) const {
    return WaitUntil([&] { return Status() == expected; }, 20000);
  }

  Port::SerialPortService port;
  Tests::Fakes::ScriptedMessageBoxes boxes;
  Gui::frm_main window;
};

struct Mode {
  const char* name;
  const char* said;  // in the status line's tooltip-free words the port tells
};

class WindowThroughGateway : public ::testing::TestWithParam<Mode> {};

TEST_P(WindowThroughGateway, ReachesTheControllerAndResumesAfterTheGatewayComesBack) {
  if (!PymodbusInstalled()) GTEST_SKIP() << "python3-pymodbus is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path programDir(dir.path().toStdU16String());
  SimBehindGateway line(programDir, GetParam().name);
  ASSERT_TRUE(line.Ok());
  const std::string tcp = std::to_string(line.tcp);
  MapCom3(programDir, "127.0.0.1:" + tcp);

  WindowOnFile w(programDir);
  std::vector<std::string> said;
  QObject::connect(&w.port, &Port::SerialPortService::GatewayNoted,
                   [&said](const std::string& s) { said.push_back(s); });
  ASSERT_TRUE(w.window.Load());
  const auto linked = [&w] { return w.Status().starts_with("Связь с контроллером VTK установлена"); };
  const auto heard = [&line] { return line.sim->Next("RX", 1ms).has_value(); };
  ASSERT_TRUE(WaitUntil(linked, 20000));
  const std::string found = "шлюз 127.0.0.1:" + tcp + ": " + GetParam().said;
  EXPECT_NE(std::find(said.begin(), said.end(), found), said.end());
  // The window says the framing found beside the link-up text.
  EXPECT_TRUE(w.StatusBecomes("Связь с контроллером VTK установлена; " + found)) << w.Status();
  // The menu bar shows the gateway's own turn as the reply timeout in use.
  EXPECT_EQ(Access::Control<QAction>(w.window, "mnu_reply_timeout")->text().toStdString(), "Тайм-аут: 250 мс");

  line.gateway->Kill();
  ASSERT_TRUE(WaitUntil([&w] { return !w.port.PortOpen() && w.port.Vanished(); }, 20000));
  EXPECT_NE(std::find(said.begin(), said.end(), "связь со шлюзом 127.0.0.1:" + tcp + " потеряна"), said.end());
  // The status line names the gateway, never the controller's silence.
  EXPECT_TRUE(WaitUntil(
      [&w] {
        const QString text = QString::fromStdString(w.Status());
        return text.startsWith("Ошибка обмена: ") && text.contains("шлюз") && !text.contains("контроллер");
      },
      20000))
      << w.Status();
  while (line.sim->Next("RX", 1ms)) {
  }

  line.gateway = std::make_unique<Gateway>(programDir, line.pty.Master(), GetParam().name, line.tcp);
  ASSERT_TRUE(line.Ok());
  ASSERT_TRUE(WaitUntil(heard, 30000)) << "the window did not come back through the gateway";
  EXPECT_TRUE(WaitUntil(linked, 20000));
  EXPECT_TRUE(w.boxes.asked.empty()) << "no message box on the way";
}

// A gateway that takes the connection and answers nothing in either framing: the
// window names the gateway, not the controller's silence, and asks nothing.
TEST(WindowThroughGateway, AGatewayMuteInBothFramingsIsNamedNotTheController) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path programDir(dir.path().toStdU16String());
  MuteListener gateway;
  MapCom3(programDir, "127.0.0.1:" + gateway.port);
  WindowOnFile w(programDir);
  ASSERT_TRUE(w.window.Load());
  EXPECT_TRUE(w.StatusBecomes("Ошибка обмена: шлюз 127.0.0.1:" + gateway.port +
                              ": соединение есть, ответов нет (ни RTU, ни Modbus TCP)"))
      << w.Status();
  EXPECT_TRUE(w.boxes.asked.empty());
}

// The framing forced, a gateway that takes the connection and answers nothing:
// the status line names the gateway and what to check, not the controller alone.
TEST(WindowThroughGateway, AMuteGatewayWithItsFramingForcedIsNamed) {
  for (const char* mode : {"rtu", "mbap"}) {
    SCOPED_TRACE(mode);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path programDir(dir.path().toStdU16String());
    MuteListener gateway;
    MapCom3(programDir, std::string(mode) + ":127.0.0.1:" + gateway.port);
    WindowOnFile w(programDir);
    ASSERT_TRUE(w.window.Load());
    EXPECT_TRUE(w.StatusBecomes("Ошибка обмена: нет ответа через шлюз 127.0.0.1:" + gateway.port +
                                " (шлюз, линия RS-485 или контроллер)"))
        << w.Status();
    EXPECT_TRUE(w.boxes.asked.empty());
  }
}

// Through a translating gateway that puts the previous reply, with its transaction
// number, ahead of each right one: the monitor numbers every frame by its Modbus
// TCP header, shows each stale reply as a row of its own, dropped and counted, and
// calls the delay a round trip.
TEST(WindowThroughGateway, TheMonitorShowsTransactionNumbersAndDroppedReplies) {
  if (!PymodbusInstalled()) GTEST_SKIP() << "python3-pymodbus is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path programDir(dir.path().toStdU16String());
  SimBehindGateway line(programDir, "mbap", "stale");
  ASSERT_TRUE(line.Ok());
  MapCom3(programDir, "mbap:127.0.0.1:" + std::to_string(line.tcp));
  WindowOnFile w(programDir);
  ASSERT_TRUE(w.window.Load());
  w.window.mnu_monitor_Click();
  Gui::ExchangeMonitor& monitor = *w.window.Monitor();
  using MonitorAccess = Gui::ExchangeMonitor::TestAccess;
  Gui::TrafficModel& model = MonitorAccess::Model(monitor);
  const auto dropped = [&] {
    monitor.Refresh();
    int found = 0;
    for (int r = 0; r < model.rowCount(); ++r)
      found += model.CellText(r, Gui::TrafficModel::Meaning).startsWith("Ответ на другую транзакцию") ? 1 : 0;
    return found >= 3;
  };
  ASSERT_TRUE(WaitUntil(dropped, 20000)) << "no reply of another transaction shown";

  EXPECT_FALSE(MonitorAccess::Table(monitor).isColumnHidden(Gui::TrafficModel::Transaction));
  EXPECT_EQ(model.headerData(Gui::TrafficModel::Delay, Qt::Horizontal, Qt::ToolTipRole).toString(),
            Gui::RoundTripTip());
  // Each stale reply names the number it carried and the one the request before it
  // went out with; a reply taken carries its request's number.
  int lastRequest = -1;
  int stale = 0;
  for (int r = 0; r < model.rowCount(); ++r) {
    const QString direction = model.CellText(r, Gui::TrafficModel::Direction);
    const QString number = model.CellText(r, Gui::TrafficModel::Transaction);
    const QString meaning = model.CellText(r, Gui::TrafficModel::Meaning);
    if (direction == "запрос") {
      ASSERT_FALSE(number.isEmpty()) << r;
      lastRequest = number.toInt();
    } else if (meaning.startsWith("Ответ на другую транзакцию") && lastRequest > 1) {
      EXPECT_EQ(meaning.left(meaning.indexOf(')') + 1),
                QStringLiteral("Ответ на другую транзакцию (%1 вместо %2)").arg(number).arg(lastRequest))
          << meaning.toStdString();
      EXPECT_LT(number.toInt(), lastRequest);
      ++stale;
    } else if (!number.isEmpty() && lastRequest >= 0) {
      EXPECT_EQ(number.toInt(), lastRequest) << meaning.toStdString();
    }
  }
  EXPECT_GE(stale, 2);
  const QString counters = MonitorAccess::CountersText(monitor);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("ответов на другую транзакцию: [1-9]")).match(counters).hasMatch())
      << counters.toStdString();
  EXPECT_TRUE(counters.contains("Задержка ответа (туда и обратно через шлюз), мс: минимум")) << counters.toStdString();
  EXPECT_TRUE(w.boxes.asked.empty());

  // The saved journal keeps each frame's number after its direction.
  QTemporaryDir saved;
  ASSERT_TRUE(monitor.Save(saved.filePath("journal.txt")));
  ASSERT_TRUE(monitor.Save(saved.filePath("journal.csv")));
  std::ifstream text(fs::path(saved.filePath("journal.txt").toStdU16String()));
  int requests = 0;
  for (std::string line; std::getline(text, line);) {
    const QStringList fields = QString::fromStdString(line).split('\t');
    ASSERT_EQ(fields.size(), 6) << line;
    if (fields[1] != "запрос") continue;
    EXPECT_FALSE(fields[2].isEmpty()) << line;
    ++requests;
  }
  EXPECT_GT(requests, 0);
  std::ifstream csv(fs::path(saved.filePath("journal.csv").toStdU16String()));
  std::string head;
  std::getline(csv, head);
  EXPECT_NE(head.find("Направление;Транзакция;Байты"), std::string::npos) << head;
}

// A translating gateway whose controller is silent answers for its line with its
// own exception 0x0B: the window names it as the gateway's word, and the monitor
// shows it as the gateway's row, never as the controller's exception.
TEST(WindowThroughGateway, AGatewaysOwnExceptionForItsLineIsNamedAsTheGateways) {
  if (!PymodbusInstalled()) GTEST_SKIP() << "python3-pymodbus is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path programDir(dir.path().toStdU16String());
  SimBehindGateway line(programDir, "mbap", "none", {"--silence"});
  ASSERT_TRUE(line.Ok());
  const std::string tcp = std::to_string(line.tcp);
  MapCom3(programDir, "mbap:127.0.0.1:" + tcp);
  WindowOnFile w(programDir);
  ASSERT_TRUE(w.window.Load());
  w.window.mnu_monitor_Click();
  EXPECT_TRUE(
      w.StatusBecomes("Ошибка обмена: шлюз 127.0.0.1:" + tcp + ": контроллер не ответил шлюзу (исключение 0x0B)"))
      << w.Status();
  Gui::ExchangeMonitor& monitor = *w.window.Monitor();
  using MonitorAccess = Gui::ExchangeMonitor::TestAccess;
  monitor.Refresh();
  const Gui::TrafficModel& model = MonitorAccess::Model(monitor);
  int rows = 0;
  for (int r = 0; r < model.rowCount(); ++r)
    rows += model.CellText(r, Gui::TrafficModel::Meaning) == "Исключение шлюза 11: контроллер за шлюзом не ответил";
  EXPECT_GE(rows, 1);
  const QString counters = MonitorAccess::CountersText(monitor);
  EXPECT_TRUE(counters.contains("исключений: 0")) << "none of the controller's: " << counters.toStdString();
  EXPECT_TRUE(w.boxes.asked.empty());
}

INSTANTIATE_TEST_SUITE_P(Framings, WindowThroughGateway,
                         ::testing::Values(Mode{"rtu", "кадры RTU"}, Mode{"mbap", "Modbus TCP"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
