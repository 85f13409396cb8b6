#pragma once
// What a controller under fuzzing puts on the line for one request: the good reply,
// or one of the ways a reply goes wrong, chosen by the fuzzer's bytes. Checksums by
// the simulator's CRC, never the tool's. With no bytes left the reply is good.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/fuzz/timed_line.h"
#include "tests/support/frame_crc.h"

namespace Tests::Fuzz {

using Bytes = std::vector<uint8_t>;

enum class Shape : uint8_t {
  Good,
  Silence,
  BadChecksum,
  OtherAddress,
  OtherFunction,
  Exception,
  Short,    // cut, with or without a checksum of its own
  Long,     // bytes after the frame, with or without a checksum over all
  Garbage,  // bytes that are no frame: their checksum never holds
  Split,    // the good reply in two parts with a pause between
};
inline constexpr int kShapeCount = 10;

// The longest reply of any shape, for a body of up to 19 bytes (a status block of
// eight registers): a long one of 21 + 8, garbage of 40.
inline constexpr size_t kMaxReplyBytes = 40;

struct Reply {
  Bytes first;  // from the reply's start on, a character time a byte
  Bytes rest;   // after the pause (a split reply)
  int64_t pauseUs = 0;
  // The body of the frame with a good checksum that leads the reply, when one does
  // (the good reply, split or with bytes after it; one of another address, function
  // or length), whole on the line: what a reader may take it for.
  std::optional<Bytes> framed;
};

// `body`: the good reply without its checksum, address and function first.
inline Reply Shaped(Shape shape, Bytes body, FuzzedDataProvider& in, int64_t maxPauseUs) {
  using Tests::Support::WithCrc;
  const uint8_t function = body.size() > 1 ? body[1] : 0;
  Reply r;
  switch (shape) {
    case Shape::Good:
      r.first = WithCrc(body);
      r.framed = body;
      break;
    case Shape::Silence: break;
    case Shape::BadChecksum:
      r.first = WithCrc(body);
      r.first[r.first.size() - 1 - in.ConsumeIntegralInRange<size_t>(0, 1)] ^=
          in.ConsumeIntegralInRange<uint8_t>(1, 255);
      break;
    case Shape::OtherAddress:
      body[0] = static_cast<uint8_t>(body[0] + in.ConsumeIntegralInRange<uint8_t>(1, 255));
      r.first = WithCrc(body);
      r.framed = body;
      break;
    case Shape::OtherFunction: {
      uint8_t other = in.ConsumeIntegral<uint8_t>();
      if (other == function || other == (function | 0x80)) other = static_cast<uint8_t>(function ^ 0x40);
      body[1] = other;
      r.first = WithCrc(body);
      r.framed = body;
      break;
    }
    case Shape::Exception:
      r.framed = Bytes{body[0], static_cast<uint8_t>(function | 0x80), in.ConsumeIntegral<uint8_t>()};
      r.first = WithCrc(*r.framed);
      break;
    case Shape::Short: {
      const Bytes whole = WithCrc(body);
      const size_t keep = in.ConsumeIntegralInRange<size_t>(1, whole.size() - 1);
      r.first.assign(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(keep));
      if (keep >= 3 && in.ConsumeBool()) {
        r.framed = Bytes(r.first.begin(), r.first.end() - 2);
        r.first = WithCrc(*r.framed);
      }
      break;
    }
    case Shape::Long: {
      Bytes extra = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 8));
      if (extra.empty()) extra.push_back(0);
      const bool checksumOverAll = in.ConsumeBool();
      if (checksumOverAll) body.insert(body.end(), extra.begin(), extra.end());
      r.framed = body;
      r.first = WithCrc(body);
      if (!checksumOverAll) r.first.insert(r.first.end(), extra.begin(), extra.end());
      break;
    }
    case Shape::Garbage:
      r.first = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, kMaxReplyBytes));
      if (Tests::Support::CrcOk(r.first)) r.first.back() ^= 1;
      break;
    case Shape::Split: {
      const Bytes whole = WithCrc(body);
      const size_t at = in.ConsumeIntegralInRange<size_t>(1, whole.size() - 1);
      r.first.assign(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(at));
      r.rest.assign(whole.begin() + static_cast<ptrdiff_t>(at), whole.end());
      r.pauseUs = in.ConsumeIntegralInRange<int64_t>(0, maxPauseUs);
      r.framed = body;
      break;
    }
  }
  return r;
}

// Puts the reply on the line from startUs on, its rest after the pause; when its last
// byte arrives.
inline int64_t PutReply(TimedLine& line, const Reply& reply, int64_t startUs, int64_t characterUs) {
  const auto chars = [&](const Bytes& b) { return characterUs * static_cast<int64_t>(b.size()); };
  line.Send(reply.first, startUs, characterUs, Origin::Device);
  if (reply.rest.empty()) return startUs + chars(reply.first);
  const int64_t restUs = startUs + chars(reply.first) + reply.pauseUs;
  line.Send(reply.rest, restUs, characterUs, Origin::Device);
  return restUs + chars(reply.rest);
}

}  // namespace Tests::Fuzz
