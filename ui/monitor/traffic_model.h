#pragma once
// The exchange monitor's table over the recorder's journal: one row per frame,
// optionally without the idle exchange. Rows follow the journal when Sync is
// called, in batches, so a busy line costs one view update per refresh.
#include <QAbstractTableModel>
#include <QColor>
#include <cstdint>
#include <deque>

#include "monitor/traffic_recorder.h"

namespace Gui {

class TrafficModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Transaction: a Modbus TCP header's number, shown only on a translating gateway.
  enum Column { Time, Direction, Transaction, Slave, Function, Bytes, Meaning, Delay, ColumnCount };

  // wallOffsetUs turns the recorder's monotonic time into microseconds since the epoch.
  TrafficModel(const Monitor::TrafficRecorder& recorder, int64_t wallOffsetUs, QObject* parent = nullptr);

  // Hides the status poll and transaction writes with their good replies; their
  // errors, repeats, replies out of turn and the notes stay.
  void SetHideIdle(bool hide);
  bool HideIdle() const { return hideIdle_; }
  // Through a gateway the delay is a round trip: its header and tips say so.
  void SetRoundTrip(bool roundTrip);
  bool RoundTrip() const { return roundTrip_; }
  // Takes in what the journal gained or dropped since the last call.
  void Sync();

  // The journal record shown in a row, and its sequence number.
  const Monitor::TrafficRecord& RecordAt(int row) const;
  uint64_t SeqAt(int row) const { return rows_[static_cast<size_t>(row)]; }
  // The first row showing record `seq` or a later one; rowCount() when none does.
  int RowFrom(uint64_t seq) const;
  QString CellText(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  bool Shown(const Monitor::TrafficRecord& record) const;
  void Rebuild();

  const Monitor::TrafficRecorder& recorder_;
  const int64_t wallOffsetUs_;
  bool hideIdle_ = false;
  bool roundTrip_ = false;
  std::deque<uint64_t> rows_;  // journal sequence numbers of the rows shown
  uint64_t seen_ = 0;          // the journal's NextSeq at the last Sync
};

// Row texts shared by the table and the saved journal.
QString DirectionText(const Monitor::TrafficRecord& record);
QString HexText(const Monitor::TrafficRecord& record);
// The Modbus TCP transaction number, empty when the frame had no such header.
QString TransactionText(const Monitor::TrafficRecord& record);
// The frame's meaning, marked when the reply does not answer its request or answers
// the send before a repeat; for a note, its text.
QString MeaningText(const Monitor::TrafficRecord& record, const Modbus::Variant& variant);
QString FrameMeaning(const Monitor::TrafficRecord& record, const Modbus::Variant& variant);
// Milliseconds to 0.1, "≤" before a delay that is only an upper bound.
QString DelayText(const Monitor::TrafficRecord& record);
// The colour of a reply that does not answer its request or answers an earlier send.
QColor AnomalyColour();
// What a delay through a gateway is.
QString RoundTripTip();

}  // namespace Gui
