#pragma once
// The search for the controller as the check window runs it: its start, what an
// ended search says, and the offer to keep the settings a controller answered at.
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "check/check_record.h"
#include "check/controller_search.h"
#include "config/message_boxes.h"

class QObject;

namespace Gui {

// Starts a search at `settings` (and at the other common speeds with `allSpeeds`)
// and queues its first probes.
void BeginSearch(Check::SearchState& search, Check::SearchLink& link, const std::string& settings, bool allSpeeds);

// "Поиск отменён", "Контроллер не найден" or "Контроллер найден: адрес 5, 19200,n,8,2".
QString SearchEndNote(const Check::SearchState& search);

// A controller found that is not the one checked: its results are not this unit's.
bool FoundAnotherUnit(const Check::SearchFound& found, const std::optional<Check::CheckRecord>& record);

// Asks, outside the exchange tick, whether the configuration keeps the settings the
// controller answered at; `save` stores them on "Да". Nothing once `context` is gone.
void OfferFoundSettings(QObject* context, Module2::MessageBoxes& boxes, std::function<void()> save,
                        const std::string& settings);

}  // namespace Gui
