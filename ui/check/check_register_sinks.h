#pragma once
// Where the window's checks go: the record's identity (its id, the moment with its
// UTC offset, the station named by [Station] Name= in тп.ini), and its row in the
// register beside the configuration and, when [Register] Uri= names one, in the
// database the stations share.
#include <QString>
#include <filesystem>

#include "check/check_record.h"

namespace Gui {

// Sets the header's id, ISO time (from its dateTime, local) and station.
void StampRecordHeader(Check::RecordHeader& header, const std::filesystem::path& configDir);

// Puts the record's row in every register; "" when all went in, else one line for
// the window to show (a row waiting to be sent is said so, never lost).
QString PutInRegisters(const Check::CheckRecord& record, const std::filesystem::path& configDir);

}  // namespace Gui
