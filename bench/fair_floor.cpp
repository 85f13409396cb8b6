// The fair floor for the running tool's CPU and memory: the tool's job done at its
// least. One window with one label (the size, place and font of the tool's
// transaction code, so that a change repaints what the tool repaints), one QSerialPort at 9600,n,8,2 and a 50 ms
// precise timer. Each tick reads what has arrived, checks its checksum, sets the
// label and writes the next request, alternating the status poll and the
// transaction write as the tool does. bench/measure runs it beside the tool.
//
//   fair_floor DEVICE [--io]      (--io: the reduced controller's 6-register poll)
#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QSerialPort>
#include <QTimer>
#include <array>
#include <cstdint>
#include <cstdio>

namespace {

uint16_t Crc16(const char* data, qsizetype size) {
  uint16_t crc = 0xFFFF;
  for (qsizetype i = 0; i < size; ++i) {
    crc ^= static_cast<uint8_t>(data[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// Address, function, register and value (or count), then the checksum low byte first.
QByteArray Frame(uint8_t function, uint16_t reg, uint16_t value) {
  std::array<char, 8> f{1,
                        static_cast<char>(function),
                        static_cast<char>(reg >> 8),
                        static_cast<char>(reg & 0xFF),
                        static_cast<char>(value >> 8),
                        static_cast<char>(value & 0xFF)};
  const uint16_t crc = Crc16(f.data(), 6);
  f[6] = static_cast<char>(crc & 0xFF);
  f[7] = static_cast<char>(crc >> 8);
  return QByteArray(f.data(), static_cast<qsizetype>(f.size()));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: fair_floor DEVICE [--io]\n");
    return 2;
  }
  const uint16_t pollCount = argc > 2 && QByteArray(argv[2]) == "--io" ? 6 : 8;

  QWidget window;
  window.resize(639, 290);  // the full tool's client area at 96 dpi
  QLabel label(QStringLiteral("-"), &window);
  QFont font = label.font();
  font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans Condensed"), font.family()});
  font.setPointSizeF(9.75);
  label.setFont(font);
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setGeometry(144, 203, 73, 17);
  window.show();

  QSerialPort port(QString::fromLocal8Bit(argv[1]));
  port.setBaudRate(QSerialPort::Baud9600);
  port.setDataBits(QSerialPort::Data8);
  port.setParity(QSerialPort::NoParity);
  port.setStopBits(QSerialPort::TwoStop);
  port.setFlowControl(QSerialPort::NoFlowControl);
  if (!port.open(QIODevice::ReadWrite)) {
    std::fprintf(stderr, "fair_floor: cannot open %s\n", argv[1]);
    return 1;
  }

  bool poll = true;
  uint16_t transaction = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const QByteArray reply = port.readAll();
    bool good = false;
    if (reply.size() > 2) {
      const auto tail = static_cast<uint16_t>(static_cast<uint8_t>(reply[reply.size() - 2]) |
                                              static_cast<uint8_t>(reply[reply.size() - 1]) << 8);
      good = Crc16(reply.constData(), reply.size() - 2) == tail;
    }
    if (poll) {
      port.write(Frame(3, 200, pollCount));
    } else {
      transaction = transaction >= 65534 ? 0 : static_cast<uint16_t>(transaction + 1);
      port.write(Frame(6, 203, transaction));
    }
    poll = !poll;
    // The transaction number while the controller answers, "-" while it does not.
    label.setText(good ? QString::number(transaction) : QStringLiteral("-"));
  });
  timer.start(50);
  return app.exec();
}
