/*
 * Turns journal records into the texts, colours and tips of the monitor's table, and through the
 * free functions into the saved journal's fields. TrafficModel keeps no copies of records: rows_
 * holds journal sequence numbers, and each cell finds its record by subtracting the journal's
 * FirstSeq, so the recorder must outlive the model. Rebuild reads the whole journal, at
 * construction and inside a model reset when the idle filter changes. Sync only drops rows whose
 * records left the front of the journal and appends what arrived after seen_, with matching remove
 * and insert signals so the view updates in batches.
 */
#include "ui/monitor/traffic_model.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <algorithm>

#include "exchange/frame_meaning.h"

namespace Gui {

using Monitor::RecordKind;

QString DirectionText(const Monitor::TrafficRecord& record) {
  if (Monitor::IsNote(record.kind)) return QStringLiteral("примечание");
  return Monitor::IsRequest(record.kind) ? QStringLiteral("запрос") : QStringLiteral("ответ");
}

QString HexText(const Monitor::TrafficRecord& record) {
  // Each byte becomes two upper-case hex digits, single-space separated: bytes 1 and 171 give "01
  // AB". Three characters per byte are reserved, one more than the last byte needs.
  static const char digits[] = "0123456789ABCDEF";
  const auto bytes = record.Bytes();
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()) * 3);
  for (const uint8_t b : bytes) {
    if (!text.isEmpty()) text += QLatin1Char(' ');
    text += QLatin1Char(digits[b >> 4]);
    text += QLatin1Char(digits[b & 15]);
  }
  return text;
}

QString TransactionText(const Monitor::TrafficRecord& record) {
  // An empty string rather than 0, so frames without a header leave their field blank in the table
  // and the file.
  return record.hasTransaction ? QString::number(record.transaction) : QString();
}

QString MeaningText(const Monitor::TrafficRecord& record, const Modbus::Variant& variant) {
  // mismatch is tested before late, so a record with both flags gets only the first mark.
  if (record.mismatch) return FrameMeaning(record, variant) + QStringLiteral(" (не на свой запрос)");
  if (record.late) return FrameMeaning(record, variant) + QStringLiteral(" (ответ на предыдущий запрос)");
  return FrameMeaning(record, variant);
}

// What a stray frame says, read as a reply when its checksum holds.
static QString StrayContent(const Monitor::TrafficRecord& record, const Modbus::Variant& variant) {
  // A stray frame with a good checksum is decoded as a good reply; otherwise its bytes are read
  // with the CRC-mismatch verdict.
  const auto verdict = record.checksumGood ? Modbus::Verdict::Good : Modbus::Verdict::CrcMismatch;
  return QString::fromStdString(Modbus::ReplyMeaning(record.Bytes(), verdict, variant));
}

QString FrameMeaning(const Monitor::TrafficRecord& record, const Modbus::Variant& variant) {
  const auto bytes = record.Bytes();
  switch (record.kind) {
    case RecordKind::Request: return QString::fromStdString(Modbus::RequestMeaning(bytes, variant));
    case RecordKind::RepeatedRequest:
      return QString::fromStdString(Modbus::RequestMeaning(bytes, variant)) + QStringLiteral(" (повтор)");
    case RecordKind::Reply:
    case RecordKind::Exception:
      return QString::fromStdString(Modbus::ReplyMeaning(bytes, Modbus::Verdict::Good, variant));
    case RecordKind::CrcMismatch:
      return QString::fromStdString(Modbus::ReplyMeaning(bytes, Modbus::Verdict::CrcMismatch, variant));
    // NoAnswer leaves the switch and is decoded by the call after it, with the NoAnswer verdict.
    case RecordKind::NoAnswer: break;
    case RecordKind::EchoNote: return QStringLiteral("Адаптер возвращает отправленные байты (эхо); они отбрасываются");
    case RecordKind::TimeoutNote:
      // Integer division: a delay of 2750 µs is shown as 2 ms.
      return QStringLiteral("Контроллер отвечает через ~%1 мс: ожидание ответа увеличено до %2 мс")
          .arg(record.delayUs / 1000)
          .arg(record.timeoutMs);
    case RecordKind::LateReply:
      return QStringLiteral("Поздний ответ (ответ через %1 мс, тайм-аут %2 мс), не принят: ")
                 .arg(record.delayUs / 1000)
                 .arg(record.timeoutMs) +
             StrayContent(record, variant);
    case RecordKind::ForeignFrame: return QStringLiteral("Чужой кадр, не принят: ") + StrayContent(record, variant);
    case RecordKind::TrailingBytes:
      return record.checksumGood ? QStringLiteral("Чужой кадр после ответа: ") + StrayContent(record, variant)
                                 : QStringLiteral("Лишние байты после ответа");
    case RecordKind::OtherTransaction:
      return QStringLiteral("Ответ на другую транзакцию (%1 вместо %2), не принят: ")
                 .arg(record.transaction)
                 .arg(record.expectedTransaction) +
             StrayContent(record, variant);
    case RecordKind::GatewaySilence: {
      // The gateway's own exception speaks for its line, never for the controller.
      const uint8_t code = bytes.size() >= 3 ? bytes[2] : 0;
      return QStringLiteral("Исключение шлюза %1: ").arg(code) +
             (code == 0x0A ? QStringLiteral("шлюз не нашёл пути к контроллеру")
                           : QStringLiteral("контроллер за шлюзом не ответил"));
    }
  }
  return QString::fromStdString(Modbus::ReplyMeaning(bytes, Modbus::Verdict::NoAnswer, variant));
}

QString DelayText(const Monitor::TrafficRecord& record) {
  if (record.delayUs < 0) return {};
  // One decimal place: 12345 µs gives "12.3". A negative delay means no delay and gives an empty
  // text.
  const QString text = QString::number(record.delayUs / 1000.0, 'f', 1);
  // No arrival stamp: the reply came at most this long after its request.
  return record.delayBound ? QStringLiteral("≤") + text : text;
}

QColor AnomalyColour() { return {0xB0, 0x00, 0xB0}; }

QString RoundTripTip() {
  return QStringLiteral(
      "Через шлюз: от отправки запроса в шлюз до прихода ответа, туда и обратно "
      "(сеть, шлюз, его линия RS-485 и сам контроллер)");
}

TrafficModel::TrafficModel(const Monitor::TrafficRecorder& recorder, int64_t wallOffsetUs, QObject* parent)
    : QAbstractTableModel(parent), recorder_(recorder), wallOffsetUs_(wallOffsetUs) {
  // Rows are filled without reset signals, since no view can be attached before the constructor
  // returns.
  Rebuild();
}

bool TrafficModel::Shown(const Monitor::TrafficRecord& record) const {
  // With the filter off, or for any non-idle, mismatched, late or stray record, the row is shown;
  // an idle record survives the filter only as a repeat or an error.
  if (!hideIdle_ || !record.idle || record.mismatch || record.late || Monitor::IsStray(record.kind)) return true;
  return record.kind == RecordKind::RepeatedRequest || Monitor::IsError(record.kind);
}

void TrafficModel::SetRoundTrip(bool roundTrip) { roundTrip_ = roundTrip; }

void TrafficModel::SetHideIdle(bool hide) {
  // An unchanged setting returns early and avoids a needless reset of the view.
  if (hide == hideIdle_) return;
  hideIdle_ = hide;
  beginResetModel();
  Rebuild();
  endResetModel();
}

void TrafficModel::Rebuild() {
  const Monitor::TrafficJournal& j = recorder_.Journal();
  rows_.clear();
  for (size_t i = 0; i < j.Size(); ++i) {
    // j.FirstSeq() + i is the record's sequence number; rows_ stays ascending, which Sync and
    // RowFrom rely on.
    if (Shown(j.At(i))) rows_.push_back(j.FirstSeq() + i);
  }
  // The next Sync starts after the records just read.
  seen_ = j.NextSeq();
}

void TrafficModel::Sync() {
  const Monitor::TrafficJournal& j = recorder_.Journal();
  // Rows whose records dropped out (or were cleared) go first.
  size_t gone = 0;
  while (gone < rows_.size() && rows_[gone] < j.FirstSeq()) ++gone;
  if (gone > 0) {
    beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(gone));
    endRemoveRows();
  }
  std::deque<uint64_t> added;
  // If more records arrived than the journal keeps, the scan starts at the oldest kept: with seen_
  // 100, FirstSeq 150 and NextSeq 200 it reads 150 to 199, and 100 to 149 are never shown.
  for (uint64_t seq = std::max(seen_, j.FirstSeq()); seq < j.NextSeq(); ++seq) {
    if (Shown(j.At(static_cast<size_t>(seq - j.FirstSeq())))) added.push_back(seq);
  }
  // seen_ advances even when the filter added nothing, so hidden records are not scanned again.
  seen_ = j.NextSeq();
  if (added.empty()) return;
  // New sequence numbers exceed every kept row, so they are appended at the end.
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
  rows_.insert(rows_.end(), added.begin(), added.end());
  endInsertRows();
}

const Monitor::TrafficRecord& TrafficModel::RecordAt(int row) const {
  const Monitor::TrafficJournal& j = recorder_.Journal();
  // The row must be in range and its record still in the journal; the sequence number minus
  // FirstSeq is the record's index.
  return j.At(static_cast<size_t>(rows_[static_cast<size_t>(row)] - j.FirstSeq()));
}

int TrafficModel::RowFrom(uint64_t seq) const {
  // lower_bound on the ascending rows: with rows {3, 7, 9}, seq 8 gives row 2 and seq 10 gives 3,
  // the row count.
  return static_cast<int>(std::lower_bound(rows_.begin(), rows_.end(), seq) - rows_.begin());
}

QString TrafficModel::CellText(int row, int column) const {
  const Monitor::TrafficRecord& r = RecordAt(row);
  const auto bytes = r.Bytes();
  switch (column) {
    case Time:
      // The table shows time of day only, to the millisecond; the saved file carries the full ISO
      // date and time.
      return QDateTime::fromMSecsSinceEpoch((r.timeUs + wallOffsetUs_) / 1000).toString(QStringLiteral("hh:mm:ss.zzz"));
    case Direction: return DirectionText(r);
    case Transaction: return TransactionText(r);
    // The first byte is the slave address and the second the function code; shorter frames leave
    // the cells blank.
    case Slave: return bytes.empty() ? QString() : QString::number(bytes[0]);
    case Function: return bytes.size() < 2 ? QString() : QString::number(bytes[1]);
    case Bytes: return HexText(r);
    case Meaning: return MeaningText(r, recorder_.ProgramVariant());
    case Delay: return DelayText(r);
    default: return {};
  }
}

int TrafficModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // A row of the model may outlive its record only until the next Sync.
  if (rows_[static_cast<size_t>(index.row())] < recorder_.Journal().FirstSeq()) return {};
  if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
  // Long frames and meanings may not fit their columns.
  if (role == Qt::ToolTipRole && (index.column() == Bytes || index.column() == Meaning))
    return CellText(index.row(), index.column());
  // The Delay tips are tried in order (upper bound, late, echo, round trip), and the first that
  // matches is the one shown.
  if (role == Qt::ToolTipRole && index.column() == Delay && RecordAt(index.row()).delayBound)
    return QStringLiteral("Приход первого байта не отмечен: ответ пришёл не позже этого");
  if (role == Qt::ToolTipRole && index.column() == Delay && RecordAt(index.row()).late)
    return QStringLiteral("От предыдущей отправки запроса: на повтор ответ не мог начаться так рано");
  if (role == Qt::ToolTipRole && index.column() == Delay && RecordAt(index.row()).fromEcho)
    return QStringLiteral("От конца эха запроса (последний байт запроса вернулся от адаптера) до первого байта ответа");
  if (role == Qt::ToolTipRole && index.column() == Delay && roundTrip_ && RecordAt(index.row()).delayUs >= 0)
    return RoundTripTip();
  if (role == Qt::FontRole && Monitor::IsNote(RecordAt(index.row()).kind)) {
    QFont font;
    font.setItalic(true);
    return font;
  }
  if (role == Qt::ForegroundRole) {
    // The anomaly colour takes precedence over the per-kind colours below.
    if (RecordAt(index.row()).mismatch || RecordAt(index.row()).late || Monitor::IsStray(RecordAt(index.row()).kind))
      return AnomalyColour();
    switch (RecordAt(index.row()).kind) {
      case RecordKind::CrcMismatch:
      case RecordKind::Exception: return QColor(Qt::red);
      case RecordKind::NoAnswer: return QColor(Qt::gray);
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole && (index.column() == Delay || index.column() == Slave ||
                                        index.column() == Function || index.column() == Transaction))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Tooltips are answered before the DisplayRole check, which returns nothing for every other
  // role.
  if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section == Delay && roundTrip_) return RoundTripTip();
  if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section == Transaction)
    return QStringLiteral("Номер транзакции из заголовка Modbus TCP");
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Time: return QStringLiteral("Время");
    case Direction: return QStringLiteral("Направление");
    case Transaction: return QStringLiteral("Транзакция");
    case Slave: return QStringLiteral("Адрес");
    case Function: return QStringLiteral("Функция");
    case Bytes: return QStringLiteral("Байты");
    case Meaning: return QStringLiteral("Смысл");
    // Through a gateway the round trip: said by the header's tip and the counters,
    // so that the column keeps its width.
    case Delay: return QStringLiteral("Задержка, мс");
    default: return {};
  }
}

}  // namespace Gui
