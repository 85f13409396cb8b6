#include "register/register_row_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Register {
namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }
QString Text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

QByteArray RecordJson(const Check::CheckRecord& record) {
  const Check::RecordHeader& h = record.header;
  QJsonArray steps;
  for (const Check::StepResult& step : record.steps) {
    QJsonArray values;
    for (const Check::Measure& m : step.values)
      values.append(QJsonObject{
          {"name", Text(m.name)}, {"value", Text(m.value)}, {"limit", Text(m.limit)}, {"failed", m.failed}});
    steps.append(QJsonObject{{"step", Text(Check::StepName(step.id))},
                             {"verdict", Text(Check::VerdictText(step.verdict))},
                             {"note", Text(step.note)},
                             {"values", values}});
  }
  const QJsonObject row{{"format", kRowFormat},
                        {"id", Text(h.id)},
                        {"time", Text(h.isoTime)},
                        {"station", Text(h.station)},
                        {"operator", Text(h.operatorName)},
                        {"serial", Text(h.serialNumber)},
                        {"program", Text(h.program)},
                        {"program_version", Text(h.programVersion)},
                        {"port", Text(h.port)},
                        {"settings", Text(h.settings)},
                        {"address", int(h.address)},
                        {"protocol_version", Text(record.protocolVersion)},
                        {"software_version", Text(record.softwareVersion)},
                        {"verdict", Text(Check::OverallText(record))},
                        {"passed", record.overall == Check::Verdict::Passed && !record.stopped},
                        {"stopped", record.stopped},
                        {"steps", steps}};
  return QJsonDocument(row).toJson(QJsonDocument::Compact);
}

}  // namespace Register
