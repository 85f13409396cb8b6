#include "ui/check/check_search_run.h"

#include <QMetaObject>
#include <QObject>

#include "exchange/request_ring.h"

namespace Gui {

void BeginSearch(Check::SearchState& search, Check::SearchLink& link, const std::string& settings, bool allSpeeds) {
  // What waits in the ring is for the address that does not answer: its head would
  // go out again on every step, without end, and hold the search back. The first
  // probes are queued at once, so that no idle poll to that address comes first.
  Modbus::DropPending(link.exchange);
  Check::StartSearch(search, {settings, allSpeeds});
  Check::AdvanceSearch(search, link);
}

QString SearchEndNote(const Check::SearchState& search) {
  if (!search.found) return search.cancelled ? QStringLiteral("Поиск отменён") : QStringLiteral("Контроллер не найден");
  return QStringLiteral("Контроллер найден: адрес %1, %2")
      .arg(search.found->address)
      .arg(QString::fromStdString(search.found->settings));
}

bool FoundAnotherUnit(const Check::SearchFound& found, const std::optional<Check::CheckRecord>& record) {
  return record && (found.address != record->header.address || found.settings != record->header.settings);
}

void OfferFoundSettings(QObject* context, Module2::MessageBoxes& boxes, std::function<void()> save,
                        const std::string& settings) {
  QMetaObject::invokeMethod(
      context,
      [&boxes, save = std::move(save), settings] {
        const std::string text =
            "Контроллер отвечает при настройках порта " + settings + ".\r\nСохранить эти настройки в конфигурации?";
        if (boxes.AskYesNo("Поиск контроллера", text) == Module2::Answer::Yes) save();
      },
      Qt::QueuedConnection);
}

}  // namespace Gui
