#include "decode/bus_decoder.h"

#include <cstdlib>

#include "decode/event_texts.h"

namespace i2c {
namespace {

constexpr unsigned kScl = 1u;
constexpr unsigned kSda = 2u;

// Line levels of one sample, seen against the previous sample's.
struct LineSample {
  bool sda_high;
  bool sda_changed;
  bool scl_high;
  bool scl_rose;
};

unsigned line_bits(const unsigned char* words, std::size_t i) {
  return words[2 * i] & 3u;
}

// The rules for one sample, given its bits 0 and 1; `v` holds the previous sample's levels.
// This is the decoder's whole state machine. Returns false when the byte sink asked to end the
// run.
template <SameSample same_sample>
inline bool apply_rules(unsigned levels, std::uint64_t sample, DecoderVariables& v, EventSink& sink,
                        ByteSink* bytes) {
  const bool sda_high = (levels & kSda) != 0;
  const bool scl_high = (levels & kScl) != 0;
  const LineSample s{sda_high, sda_high != v.prev_sda_high, scl_high, scl_high && !v.prev_scl_high};
  v.prev_sda_high = sda_high;
  v.prev_scl_high = scl_high;

  // START and STOP override whatever the decoder was doing.
  if (s.scl_high && s.sda_changed) {
    if (s.scl_rose) ++v.same_sample_changes;
    if (!s.scl_rose || same_sample == SameSample::Condition) {
      v.state = s.sda_high ? DecoderState::StopSeen : DecoderState::StartSeen;
    }
  }

  switch (v.state) {
    case DecoderState::Idle:
      v.phase = TransferPhase::None;
      return true;
    case DecoderState::StartSeen:
      sink.log_event(EventKind::Start, EventText::start(), sample);
      v.state = DecoderState::AddressBits;
      v.bit_count = 0;
      v.shift = 0;
      return true;
    case DecoderState::StopSeen:
      // The phase survives this sample: a START in the very next one keeps it.
      sink.log_event(EventKind::Stop, EventText::stop(), sample);
      v.state = DecoderState::Idle;
      return true;
    case DecoderState::AckBit:
      if (s.scl_rose) {
        v.state = DecoderState::DataBits;
        sink.log_event(EventKind::Acknowledge, s.sda_high ? EventText::nack() : EventText::ack(),
                       sample);
      }
      return true;
    case DecoderState::AddressBits:
    case DecoderState::DataBits:
      break;
  }

  // Assembling a byte: one bit per rising edge of SCL, taken from that very sample.
  if (s.scl_rose) {
    v.shift = (v.shift << 1) | (s.sda_high ? 1u : 0u);
    ++v.bit_count;
  }
  if (v.bit_count != 8) return true;
  const auto byte = static_cast<std::uint8_t>(v.shift);
  bool go_on = true;
  if (v.state == DecoderState::AddressBits) {
    if ((byte & 1u) == 0) {
      v.phase = TransferPhase::AfterWriteAddress;
    } else if (v.phase == TransferPhase::AfterWriteAddress) {
      v.phase = TransferPhase::ReadAfterWrite;
    }
    sink.log_event(EventKind::Address, EventText::address(byte), sample);
  } else {
    sink.log_event(EventKind::Data, EventText::data(byte), sample);
    if (bytes != nullptr) go_on = !bytes->take_data_byte(byte, v.phase);
  }
  v.state = DecoderState::AckBit;
  v.bit_count = 0;
  v.shift = 0;
  return go_on;
}

void set_previous(unsigned levels, DecoderVariables& v) {
  v.prev_scl_high = (levels & kScl) != 0;
  v.prev_sda_high = (levels & kSda) != 0;
}

}  // namespace

BusDecoder::BusDecoder(EventSink& sink, ByteSink* bytes, ScanPath scan_path, SameSample same_sample)
    : sink_(sink),
      bytes_(bytes),
      collect_edges_(edge_collector(scan_path)),
      same_sample_(same_sample),
      edge_offsets_(
          static_cast<std::uint32_t*>(std::malloc(kEdgeOffsetsRoom * sizeof(std::uint32_t)))) {}

void BusDecoder::Free::operator()(std::uint32_t* p) const {
  std::free(p);
}

bool BusDecoder::decode(const unsigned char* words, std::size_t count) {
  if (count == 0) return true;
  // The variables live in a local copy for the walk, which nothing outside can reach, so they
  // stay in registers across the calls out to the sink.
  DecoderVariables v = vars_;
  // The rule is fixed for each walk, so the test of it leaves the loop.
  const bool go_on = same_sample_ == SameSample::Data
                         ? walk<SameSample::Data>(words, count, v)
                         : walk<SameSample::Condition>(words, count, v);
  vars_ = v;
  samples_walked_ += count;
  return go_on;
}

template <SameSample rule>
inline bool BusDecoder::walk(const unsigned char* words, std::size_t count, DecoderVariables& v) {
  if (seen_first_sample_) {
    // The first sample of a later piece is judged against the last one of the piece before.
    if (!apply_rules<rule>(line_bits(words, 0), samples_walked_, v, sink_, bytes_)) return false;
  } else {
    // The first sample of the capture only supplies the previous levels.
    set_previous(line_bits(words, 0), v);
    seen_first_sample_ = true;
  }
  // Only samples with an edge can change anything, except that after a STOP an idle decoder
  // forgets the transfer's direction in the next sample unless that one holds a condition: that
  // sample is looked at whether or not it shows an edge.
  auto awaits_next_sample = [&v] {
    return v.state == DecoderState::Idle && v.phase != TransferPhase::None;
  };
  auto visit = [&](std::size_t i) {
    set_previous(line_bits(words, i - 1), v);
    return apply_rules<rule>(line_bits(words, i), samples_walked_ + i, v, sink_, bytes_);
  };
  std::size_t next = 1;  // samples before this one have been looked at
  while (awaits_next_sample() && next < count) {
    if (!visit(next)) return false;
    ++next;
  }
  if (!edge_offsets_) {
    // Without room for the edges every sample is looked at.
    for (; next < count; ++next) {
      if (!visit(next)) return false;
    }
  }
  for (std::size_t span = 1; next < count && span < count; span += kEdgeSpan) {
    const std::size_t end = count - span < kEdgeSpan ? count : span + kEdgeSpan;
    const std::size_t edges = collect_edges_(words, span, end, edge_offsets_.get());
    for (std::size_t e = 0; e < edges; ++e) {
      std::size_t i = span + edge_offsets_[e];
      if (i < next) continue;
      if (!visit(i)) return false;
      while (awaits_next_sample() && ++i < count) {
        if (!visit(i)) return false;
      }
      next = i + 1;
    }
  }
  set_previous(line_bits(words, count - 1), v);
  return true;
}

bool decode_capture(const unsigned char* words, std::size_t count, EventSink& sink,
                    ByteSink* bytes) {
  BusDecoder decoder(sink, bytes);
  return decoder.decode(words, count);
}

}  // namespace i2c
