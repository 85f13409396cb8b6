#pragma once
// What the check window does with a record: makes it when a check ends and enters
// it in the register of checks, saves it as PDF, prints it, and opens "Журнал
// проверок".
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

#include "check/check_record.h"
#include "config/message_boxes.h"
#include "config/port_config.h"
#include "exchange/variant.h"

class QWidget;

namespace Gui {

class CheckRegisterView;

// The record's head for a check that ends now, by this program on this line.
Check::RecordHeader RecordHeaderNow(const Modbus::Variant& variant, std::string operatorName, std::string serialNumber,
                                    const Module2::PortConfig& config, int32_t address);

// The register of checks, in the configuration folder.
std::filesystem::path RegisterPathIn(const std::filesystem::path& configDir);

// Where the save dialog starts: the last folder used, else the documents folder,
// the home folder or the working folder, with the record's own file name.
QString DefaultRecordPathIn(const std::filesystem::path& configDir, const Check::CheckRecord* record);

// Asks where to save (from `proposed`), writes with `write`, and on a refusal asks
// Retry/Cancel; the folder of a record written is remembered for the next save.
void SaveRecordAs(QWidget* parent, const QString& proposed, const std::filesystem::path& configDir,
                  Module2::MessageBoxes& boxes, const std::function<bool(const QString&)>& write);

// The print dialog, then the record on the printer chosen.
void PrintRecord(QWidget* parent, const Check::CheckRecord& record);

// "Журнал проверок" shown and raised: `view` read again, or a new one when none.
CheckRegisterView* ShowRegister(CheckRegisterView* view, const std::filesystem::path& file, QWidget* parent);

}  // namespace Gui
