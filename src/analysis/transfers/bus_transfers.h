// The decoder's events gathered into transfers: each START opens one, which holds its address
// byte (when eight address bits arrived) with its acknowledge bit, then its data bytes with
// theirs, and which ends at the next START, at a STOP or at the end of the capture. Every event
// the decoder offers is used, before the event log drops repeats, so the transfers agree with
// the control file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/bus/line_check.h"
#include "capture/capture_input.h"
#include "decode/bus_decoder.h"
#include "decode/event_sink.h"

namespace i2c::analysis {

struct BusByte {
  std::uint8_t value = 0;
  std::uint64_t sample = 0;  // where its eighth bit was taken
  std::optional<bool> ack;   // true ACK, false NACK; empty when the acknowledge bit never came
};

enum class TransferEnd { Start, Stop, End };

struct Transfer {
  std::uint64_t start = 0;         // the sample of the START
  std::uint64_t end = 0;           // of the START or STOP that ended it, or the capture's last one
  std::optional<BusByte> address;  // the whole first byte, R/W bit included
  std::vector<BusByte> data;
  TransferEnd end_by = TransferEnd::End;
  // A long transfer may be handed over in pieces (see TransferAssembler): `first_data` counts the
  // data bytes of its earlier pieces, and every piece but the last has `continues` set. `end` and
  // `end_by` are those of the transfer only in its last piece.
  std::uint64_t first_data = 0;
  bool continues = false;
  // Where the bus was last released before the START: the end of the transfer before it or a STOP
  // on an idle bus, whichever came later; kNeverReleased when neither came.
  static constexpr std::uint64_t kNeverReleased = UINT64_MAX;
  std::uint64_t released = kNeverReleased;

  bool is_read() const { return address && (address->value & 1u) != 0; }
  unsigned address7() const { return address ? address->value >> 1 : 0; }
};

// An event sink that hands over each transfer as soon as it has ended. With `piece_bytes` set, a
// transfer is handed over in pieces of at most that many data bytes, each as soon as it is full,
// so that memory stays bounded however long a transfer runs; the acknowledge bits of a piece's
// bytes are all known when it is handed over.
class TransferAssembler final : public EventSink {
 public:
  using Handler = std::function<void(const Transfer&)>;
  explicit TransferAssembler(Handler handler, std::size_t piece_bytes = 0)
      : handler_(std::move(handler)), piece_bytes_(piece_bytes) {}

  void log_event(EventKind kind, EventText text, std::uint64_t sample) override;
  // The capture ended after `samples` samples: a transfer still open ends there.
  void finish(std::uint64_t samples);

 private:
  std::uint64_t released_ = Transfer::kNeverReleased;
  void end_transfer(std::uint64_t sample, TransferEnd by);

  Handler handler_;
  std::size_t piece_bytes_;
  // The transfer a START opened and nothing has ended yet. Kept, with its flag, rather than as an
  // optional: its buffer of data bytes is used again by the next one.
  Transfer open_;
  bool is_open_ = false;
};

struct TransferReading {
  // Told the sample rate (0 when unknown) and the lines before the first transfer.
  std::function<void(double samplerate, const capture::ChosenLines& lines)> began;
  // Called after each piece of the input read, once its transfers were handed over.
  capture::ReadProgress progress;
  std::size_t piece_bytes = 0;  // as for TransferAssembler
  SameSample same_sample = SameSample::Condition;
};

// Decodes an input of any format (see read_checked), streaming, and hands each transfer to
// `handler`.
CheckedRead read_transfers(const capture::CaptureInput& input, capture::InputFormat format,
                           const TransferAssembler::Handler& handler,
                           const TransferReading& reading = {});

}  // namespace i2c::analysis
