// An event sink that keeps what the decoder offered, for checking it afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/bus_decoder.h"
#include "decode/byte_sink.h"
#include "decode/edge_scan.h"
#include "decode/event_sink.h"
#include "support/capture_builder.h"

namespace i2c::testing {

struct OfferedEvent {
  EventKind kind;
  std::string text;
  std::size_t sample;  // index of the sample in which it was offered
  bool operator==(const OfferedEvent&) const = default;
};

struct FinishedByte {
  std::uint8_t value;
  TransferPhase phase;
  bool operator==(const FinishedByte&) const = default;
};

// Both sinks of the decoder: the events, and the finished data bytes with their phase.
class RecordingSink : public EventSink, public ByteSink {
 public:
  void log_event(EventKind kind, EventText text, std::uint64_t sample) override {
    events.push_back({kind, std::string(text.str()), static_cast<std::size_t>(sample)});
  }
  bool take_data_byte(std::uint8_t byte, TransferPhase phase) override {
    bytes.push_back({byte, phase});
    return false;
  }

  std::vector<OfferedEvent> events;
  std::vector<FinishedByte> bytes;
};

// Feeds the words one sample at a time.
inline RecordingSink decode_sample_by_sample(const std::vector<std::uint16_t>& words,
                                             SameSample rule = SameSample::Condition) {
  RecordingSink sink;
  BusDecoder decoder(sink, &sink, best_scan_path(), rule);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(words[i] & 0xff),
                                    static_cast<unsigned char>(words[i] >> 8)};
    decoder.decode(bytes, 1);
  }
  return sink;
}

// Feeds the words in one piece, as a run does: the walk that moves from one edge to the next.
inline RecordingSink decode_whole(const std::vector<std::uint16_t>& words,
                                  ScanPath scan_path = best_scan_path(),
                                  SameSample rule = SameSample::Condition) {
  RecordingSink sink;
  BusDecoder decoder(sink, &sink, scan_path, rule);
  const std::string bytes = to_file_bytes(words);
  decoder.decode(reinterpret_cast<const unsigned char*>(bytes.data()), words.size());
  return sink;
}

// The texts offered, in order, for compact expectations.
inline std::vector<std::string> texts_of(const RecordingSink& sink) {
  std::vector<std::string> texts;
  for (const auto& e : sink.events) texts.push_back(e.text);
  return texts;
}

}  // namespace i2c::testing
