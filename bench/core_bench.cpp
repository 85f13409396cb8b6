// Cost of the core's hot paths: one exchange step (status poll reply taken in,
// checked, decoded, next request framed and sent) and the checksum itself.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "arith/checksum.h"
#include "monitor/traffic_recorder.h"
#include "tests/fakes/engine_fixture.h"

namespace {

void BM_ExchangeStepStatusPoll(benchmark::State& state) {
  Tests::Fakes::Engine e;
  const auto reply =
      Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 03 10 00 21 00 00 00 00 00 01 00 00 00 00 02 05 01 0A"));
  e.Step();
  for (auto _ : state) {
    e.state.PollToggle = false;  // keep every step a status poll
    e.port.written.clear();
    e.port.Queue(reply);
    e.Step();
    benchmark::DoNotOptimize(e.window.protocolVersion);
  }
}
BENCHMARK(BM_ExchangeStepStatusPoll);

// The same step with the exchange monitor's recorder attached (its journal full,
// so every record also drops the oldest): the monitor's share of a step.
void BM_ExchangeStepStatusPollWithMonitor(benchmark::State& state) {
  Tests::Fakes::Engine e;
  int64_t now = 0;
  Monitor::TrafficRecorder recorder(Modbus::kFullVariant, [&now] { return now += 50000; });
  Modbus::AttachTap(e.state, recorder);
  const auto reply =
      Tests::Fakes::WithCrc(Tests::Fakes::Hex("01 03 10 00 21 00 00 00 00 00 01 00 00 00 00 02 05 01 0A"));
  e.Step();
  for (size_t i = 0; i < Monitor::kJournalCapacity; ++i) {
    e.state.PollToggle = false;
    e.port.written.clear();
    e.port.Queue(reply);
    e.Step();
  }
  for (auto _ : state) {
    e.state.PollToggle = false;
    e.port.written.clear();
    e.port.Queue(reply);
    e.Step();
    benchmark::DoNotOptimize(e.window.protocolVersion);
  }
}
BENCHMARK(BM_ExchangeStepStatusPollWithMonitor);

void BM_Crc16LongestFrame(benchmark::State& state) {
  std::array<uint8_t, 256> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Math::Crc16(bytes, Math::kCrcLastMax));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (Math::kCrcLastMax + 1));
}
BENCHMARK(BM_Crc16LongestFrame);

}  // namespace

BENCHMARK_MAIN();
