// The floor for the running tool's CPU and memory: a Qt Widgets program that
// shows one empty window and runs a 50 ms precise timer doing nothing.
// bench/measure runs it beside the tool over the same seconds.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(639, 290);  // the full tool's client area at 96 dpi
  window.show();
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [] {});
  timer.start(50);
  return app.exec();
}
