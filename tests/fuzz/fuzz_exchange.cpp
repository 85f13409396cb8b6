// Fuzz target: the exchange engine over many consecutive steps, with arbitrary
// pending bytes, good replies, requests queued in between, the port opening and
// closing and the slave address changing. After every action the engine is
// checked against a small model of its own (a deque of the pending requests)
// and an independent CRC:
// - at most 511 requests pending, and a refused request changes nothing;
// - the ring holds exactly what was queued: nothing lost, duplicated or reordered;
// - the head leaves only after a reply whose checksum holds;
// - every frame sent is the head, with the slave address and a correct checksum;
// - nothing is sent on a closed port.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "exchange/exchange_step.h"
#include "exchange/request_ring.h"
#include "exchange/status_texts.h"
#include "memory/param_table.h"
#include "tests/fakes/fake_main_window.h"
#include "tests/fakes/fake_serial_port.h"
#include "tests/support/frame_crc.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "engine model check failed: %s\n", what);
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Frames are checked with the simulator's CRC (bit by bit), not the table-driven
// one under test.
using Tests::Support::WithCrc;

// What the engine should hold and do, kept apart from its own state.
struct Model {
  std::deque<Bytes> pending;  // positions 1..length of each pending request, head first
  bool pollToggle = false;
  int32_t transactionId = 0;
  int64_t errors = 0;
};

struct Harness {
  Modbus::ExchangeState state;
  Tests::Fakes::FakeSerialPort port;  // counts the frames written to it while closed
  Tests::Fakes::FakeMainWindow window;
  Modbus::Variant variant = Modbus::kFullVariant;
  EEPROM::ParamTable params;
  Modbus::Link link{state, port, window, variant, params};
  Model model;

  Harness() {
    EEPROM::BuildParamTable(params);
    window.params.resize(params.size());
  }

  void CheckRing() const {
    const Modbus::TxQueue& q = state.txQueue;
    Check(Modbus::PendingCount(q) <= Modbus::kMaxPending, "more than 511 pending");
    Check(static_cast<size_t>(Modbus::PendingCount(q)) == model.pending.size(), "pending count differs from queued");
    int index = q.readIndex;
    for (const Bytes& expected : model.pending) {
      const auto i = static_cast<size_t>(index);
      Check(q.lengths[i] == static_cast<int32_t>(expected.size()), "pending slot length differs");
      Check(q.frames(i, 0) == 0, "position 0 of a pending slot is not 0");
      for (size_t p = 0; p < expected.size(); ++p)
        Check(q.frames(i, p + 1) == expected[p], "pending slot content differs (lost, duplicated or reordered)");
      index = (index + 1) % Modbus::kSlotCount;
    }
  }

  // One user request of positions 1..length; the ring must take it exactly
  // when fewer than 511 are pending, and a refusal must change nothing.
  void Queue(const Bytes& body) {
    Bytes positions{0};
    positions.insert(positions.end(), body.begin(), body.end());
    const int16_t read = state.txQueue.readIndex;
    const int16_t write = state.txQueue.writeIndex;
    const bool accepted = Modbus::PublishRequest(state.txQueue, positions);
    const bool room = model.pending.size() < static_cast<size_t>(Modbus::kMaxPending);
    Check(accepted == room, "ring refused a request it had room for, or took a 512th");
    if (accepted) {
      model.pending.push_back(body);
    } else {
      Check(state.txQueue.readIndex == read && state.txQueue.writeIndex == write, "a refused request moved an index");
    }
    CheckRing();
  }

  void Step() {
    // What this step will collect, and whether it holds as a reply.
    Bytes rx;
    if (port.open) rx.assign(port.incoming.begin(), port.incoming.end());
    if (rx.size() > static_cast<size_t>(Modbus::kRxStoreMax)) rx.resize(Modbus::kRxStoreMax);
    const size_t n = rx.size();
    const bool good = n >= 3 && n - 2 <= 255 && Sim::CrcMatches(rx);
    const size_t sentBefore = port.written.size();
    const int closedBefore = port.outputsWhileClosed;

    Modbus::ExchangeStep(link);
    // A refused request is reported in the status line, in place of the step's
    // own text; only after a refusal.
    const bool refusalShown = window.status == Modbus::kTextQueueFull;
    Check(!refusalShown || state.txQueue.refused > 0, "overflow reported without a refusal");

    Check(!port.open || port.incoming.empty(), "step left bytes waiting on an open port");
    Check(state.RxCount == static_cast<int32_t>(n), "RxCount is not the bytes stored");
    if (good) {
      Check(refusalShown || window.status.rfind(Modbus::kTextLinkUp, 0) == 0, "good reply without the link-up text");
      if (!model.pending.empty()) model.pending.pop_front();
    } else {
      ++model.errors;
      Check(refusalShown || window.status == (n <= 2 ? Modbus::kTextNoAnswer : Modbus::kTextCrcMismatch),
            "wrong failure text");
    }
    Check(state.ExchangeErrors.value_or(0) == model.errors, "error count differs");
    if (model.errors > 0) Check(window.debug == std::to_string(model.errors), "lbl_dbg differs from the count");

    if (model.pending.empty()) {  // the engine's own request
      if (!model.pollToggle) {
        model.pending.push_back({3, 0, 200, 0, static_cast<uint8_t>(variant.statusRegisterCount)});
      } else {
        model.transactionId = model.transactionId + 1 > 65534 ? 0 : model.transactionId + 1;
        model.pending.push_back({6, 0, 203, static_cast<uint8_t>(model.transactionId >> 8),
                                 static_cast<uint8_t>(model.transactionId & 0xFF)});
        Check(window.transaction == std::to_string(model.transactionId), "lbl_tr_id differs");
      }
      model.pollToggle = !model.pollToggle;
    }
    CheckRing();

    Check(port.outputsWhileClosed == closedBefore, "a frame was written to a closed port");
    if (!port.open) {
      Check(port.written.size() == sentBefore, "a frame was sent on a closed port");
      return;
    }
    Check(port.written.size() == sentBefore + 1, "not exactly one frame sent on an open port");
    Bytes expected{static_cast<uint8_t>(window.slaveAddress)};
    expected.insert(expected.end(), model.pending.front().begin(), model.pending.front().end());
    Check(port.written.back() == WithCrc(expected), "frame sent is not the head with address and checksum");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Harness h;
  for (int action = 0; action < 4000 && in.remaining_bytes() > 0; ++action) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
      case 0: {  // arbitrary pending bytes
        const Bytes bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 300));
        h.port.incoming.insert(h.port.incoming.end(), bytes.begin(), bytes.end());
        h.Step();
        break;
      }
      case 1: {  // a reply with a correct checksum, any address and function
        Bytes body = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 40));
        const Bytes reply = WithCrc(body);
        h.port.incoming.insert(h.port.incoming.end(), reply.begin(), reply.end());
        h.Step();
        break;
      }
      case 2: {  // one user request of 1..254 positions
        Bytes body = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 254));
        if (body.empty()) body.push_back(3);
        h.Queue(body);
        break;
      }
      case 3: {  // a burst of small requests, to reach the 511 bound
        const int count = in.ConsumeIntegralInRange<int>(1, 600);
        const uint8_t function = in.ConsumeIntegral<uint8_t>();
        for (int i = 0; i < count; ++i)
          h.Queue({function, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 0xFF)});
        break;
      }
      case 4: h.port.open = !h.port.open; break;
      case 5: h.window.slaveAddress = in.ConsumeIntegralInRange<int32_t>(0, 127); break;
      default: h.Step(); break;
    }
  }
  return 0;
}
