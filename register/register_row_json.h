#pragma once
// One check as the shared register stores it: the head fields people filter on,
// every step with its verdict, measured values and limits. The same bytes wait in
// the outbox and are read back when the row is sent.
#include <QByteArray>

#include "check/check_record.h"

namespace Register {

// Bumped when the row's fields change; a row keeps the format it was written in.
inline constexpr int kRowFormat = 1;

QByteArray RecordJson(const Check::CheckRecord& record);

}  // namespace Register
