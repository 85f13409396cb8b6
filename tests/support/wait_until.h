#pragma once
// Lets Qt's events run until a condition holds or a generous deadline passes (a
// loaded machine may be slow; the deadline only stops a test that would hang).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace Tests::Support {

// True when `done` held before the deadline.
inline bool WaitUntil(const std::function<bool()>& done, int deadlineMs = 30000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > deadlineMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace Tests::Support
