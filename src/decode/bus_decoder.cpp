#include "decode/bus_decoder.h"

#include "decode/event_texts.h"

namespace i2c {
namespace {

constexpr unsigned kScl = 1u;
constexpr unsigned kSda = 2u;
// Dense traffic changes again within a sample or two; look at those one by one before a scan.
constexpr std::size_t kStepsBeforeScan = 4;

unsigned line_bits(const unsigned char* words, std::size_t i) {
  return words[2 * i] & 3u;
}

}  // namespace

BusDecoder::BusDecoder(EventSink& sink, ScanPath scan_path)
    : sink_(sink), find_change_(change_scanner(scan_path)) {}

bool BusDecoder::decode(const unsigned char* words, std::size_t count) {
  std::size_t i = 0;
  if (!seen_first_sample_ && count > 0) {
    // The first sample only supplies the previous levels.
    const unsigned first = line_bits(words, 0);
    prev_scl_high_ = (first & kScl) != 0;
    prev_sda_high_ = (first & kSda) != 0;
    seen_first_sample_ = true;
    i = 1;
  }
  unsigned level = (prev_scl_high_ ? kScl : 0u) | (prev_sda_high_ ? kSda : 0u);
  while (i < count) {
    const unsigned next = line_bits(words, i);
    if (next != level) {
      level = next;
      if (!on_change(next)) return false;
      ++i;
      continue;
    }
    // A sample equal to the previous one holds no condition and no edge: only an idle decoder
    // acts on it, by forgetting the transfer's direction, and doing that once is enough.
    if (state_ == DecoderState::Idle) phase_ = TransferPhase::None;
    const std::size_t near_end = i + kStepsBeforeScan < count ? i + kStepsBeforeScan : count;
    while (++i < near_end && line_bits(words, i) == level) {
    }
    if (i == near_end) i = find_change_(words, i, count, level);
  }
  return true;
}

bool BusDecoder::on_change(unsigned level) {
  const bool sda_high = (level & kSda) != 0;
  const bool scl_high = (level & kScl) != 0;
  const LineSample s{sda_high, sda_high != prev_sda_high_, scl_high, scl_high && !prev_scl_high_};
  prev_sda_high_ = sda_high;
  prev_scl_high_ = scl_high;

  // START and STOP override whatever the decoder was doing.
  if (s.scl_high && s.sda_changed) {
    state_ = s.sda_high ? DecoderState::StopSeen : DecoderState::StartSeen;
  }

  switch (state_) {
    case DecoderState::Idle:
      phase_ = TransferPhase::None;
      break;
    case DecoderState::StartSeen:
      sink_.log_event(EventKind::Start, event_texts::kStart);
      state_ = DecoderState::AddressBits;
      bit_count_ = 0;
      shift_ = 0;
      break;
    case DecoderState::StopSeen:
      sink_.log_event(EventKind::Stop, event_texts::kStop);
      state_ = DecoderState::Idle;
      break;
    case DecoderState::AckBit:
      if (s.scl_rose) {
        state_ = DecoderState::DataBits;
        sink_.log_event(EventKind::Acknowledge,
                        s.sda_high ? event_texts::kNack : event_texts::kAck);
      }
      break;
    case DecoderState::AddressBits:
      if (s.scl_rose) take_bit(s.sda_high);
      if (bit_count_ == 8) finish_address_byte();
      break;
    case DecoderState::DataBits:
      if (s.scl_rose) take_bit(s.sda_high);
      if (bit_count_ == 8) return finish_data_byte();
      break;
  }
  return true;
}

void BusDecoder::finish_address_byte() {
  const auto byte = static_cast<std::uint8_t>(shift_);
  const bool read = (byte & 1u) != 0;
  if (!read) {
    phase_ = TransferPhase::AfterWriteAddress;
  } else if (phase_ == TransferPhase::AfterWriteAddress) {
    phase_ = TransferPhase::ReadAfterWrite;
  }
  sink_.log_event(EventKind::Address, event_texts::address(byte));
  state_ = DecoderState::AckBit;
  bit_count_ = 0;
  shift_ = 0;
}

bool BusDecoder::finish_data_byte() {
  const auto byte = static_cast<std::uint8_t>(shift_);
  sink_.log_event(EventKind::Data, event_texts::data(byte));
  if (sink_.take_data_byte(byte, phase_)) return false;
  state_ = DecoderState::AckBit;
  bit_count_ = 0;
  shift_ = 0;
  return true;
}

bool decode_capture(const unsigned char* words, std::size_t count, EventSink& sink) {
  BusDecoder decoder(sink);
  return decoder.decode(words, count);
}

}  // namespace i2c
