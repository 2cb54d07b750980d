// The I2C bus decoder: turns the sample sequence into events, moving from edge to edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/bus_types.h"
#include "decode/byte_sink.h"
#include "decode/edge_scan.h"
#include "decode/event_sink.h"

namespace i2c {

// Everything the decoder remembers from one sample to the next.
struct DecoderVariables {
  bool prev_sda_high = true;
  bool prev_scl_high = true;
  DecoderState state = DecoderState::Idle;
  unsigned bit_count = 0;  // bits of the current byte taken so far, 0 to 8
  unsigned shift = 0;      // the byte being assembled, most significant bit first
  TransferPhase phase = TransferPhase::None;
  // Samples in which SCL rose and SDA changed: a START or STOP under SameSample::Condition, a
  // data bit under SameSample::Data. Where there are none, both rules give the same events.
  std::uint64_t same_sample_changes = 0;
};

class BusDecoder {
 public:
  // Every event goes to `sink`; each finished data byte to `bytes` too, when there is one. The
  // buffer for the edges of a span is taken from malloc, without throwing; without it
  // (has_edge_buffer() false) the decoder gives the same events, looking at every sample.
  explicit BusDecoder(EventSink& sink, ByteSink* bytes = nullptr,
                      ScanPath scan_path = best_scan_path(),
                      SameSample same_sample = SameSample::Condition);
  BusDecoder(EventSink& sink, SameSample same_sample)
      : BusDecoder(sink, nullptr, best_scan_path(), same_sample) {}
  bool has_edge_buffer() const { return edge_offsets_ != nullptr; }
  SameSample same_sample() const { return same_sample_; }
  // Samples so far in which SCL rose and SDA changed (see DecoderVariables).
  std::uint64_t same_sample_changes() const { return vars_.same_sample_changes; }

  // Where the walk stands, to go on from there under another rule (each keeps its own).
  struct Place {
    bool seen_first_sample = false;
    std::uint64_t samples_walked = 0;
    DecoderVariables vars;
  };
  Place place() const { return {seen_first_sample_, samples_walked_, vars_}; }
  void go_on_from(const Place& place) {
    seen_first_sample_ = place.seen_first_sample;
    samples_walked_ = place.samples_walked;
    vars_ = place.vars;
  }

  // Walks `count` little-endian sample words that follow the ones walked before, so a capture may
  // be fed in pieces. Returns false when the byte sink asked to end the run; the walk stops at
  // that sample and no further event is offered.
  bool decode(const unsigned char* words, std::size_t count);

 private:
  template <SameSample rule>
  bool walk(const unsigned char* words, std::size_t count, DecoderVariables& v);

  EventSink& sink_;
  ByteSink* bytes_;
  EdgeCollectFn collect_edges_;
  SameSample same_sample_;
  struct Free {
    void operator()(std::uint32_t* p) const;
  };
  std::unique_ptr<std::uint32_t[], Free> edge_offsets_;
  bool seen_first_sample_ = false;
  std::uint64_t samples_walked_ = 0;  // in every piece: the index the next piece starts at
  DecoderVariables vars_;
};

// Walks a whole capture held in memory; returns false when the run must end.
bool decode_capture(const unsigned char* words, std::size_t count, EventSink& sink,
                    ByteSink* bytes = nullptr);

}  // namespace i2c
