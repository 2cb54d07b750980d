/*
 * Folds the decoder's events into one open Transfer at a time and passes it to the handler when a
 * START, a STOP or the end of the capture closes it. end_transfer also records where the bus was
 * released, which the next START copies into its own transfer. read_transfers runs the whole path:
 * read_events feeds the assembler, then finish closes what is still open, since only then is the
 * sample count known.
 */
#include "analysis/transfers/bus_transfers.h"

#include "analysis/bus/capture_events.h"

namespace i2c::analysis {

void TransferAssembler::end_transfer(std::uint64_t sample, TransferEnd by) {
  if (!is_open_) return;
  open_.end = sample;
  open_.end_by = by;
  handler_(open_);
  is_open_ = false;
  // A repeated START at sample 500 closes one transfer and opens the next, whose released and
  // start are then both 500: a gap of 0.
  released_ = sample;
}

void TransferAssembler::log_event(EventKind kind, EventText text, std::uint64_t sample) {
  switch (kind) {
    case EventKind::Start:
      end_transfer(sample, TransferEnd::Start);
      open_.data.clear();
      open_ = Transfer{0, 0, std::nullopt, std::move(open_.data)};
      open_.start = sample;
      open_.released = released_;
      is_open_ = true;
      return;
    case EventKind::Stop:
      end_transfer(sample, TransferEnd::Stop);  // a STOP from an idle bus makes no transfer
      released_ = sample;
      return;
    case EventKind::Address:
      if (is_open_) open_.address = BusByte{text.byte(), sample, {}};
      return;
    case EventKind::Data:
      if (!is_open_) return;
      // Tested before the new byte is stored, so the last piece always has data: with a limit of
      // 4, the fifth byte sends off four and first_data becomes 4.
      if (piece_bytes_ != 0 && open_.data.size() >= piece_bytes_) {
        // A new byte means the acknowledge bits of those before it are settled.
        open_.continues = true;
        open_.end = open_.data.back().sample;
        handler_(open_);
        open_.continues = false;
        open_.first_data += open_.data.size();
        open_.data.clear();
      }
      open_.data.push_back(BusByte{text.byte(), sample, {}});
      return;
    case EventKind::Acknowledge:
      if (!is_open_) return;
      // The decoder offers an acknowledge bit only after a byte: the last one is its owner.
      BusByte* owner = !open_.data.empty() ? &open_.data.back()
                       : open_.address     ? &*open_.address
                                           : nullptr;
      // The first acknowledge bit stands; a later one for the same byte changes nothing.
      if (owner != nullptr && !owner->ack) owner->ack = !text.is_nack();
      return;
  }
}

void TransferAssembler::finish(std::uint64_t samples) {
  // Samples count from 0, so 1000 of them end at 999; the test keeps 0 from wrapping.
  end_transfer(samples == 0 ? 0 : samples - 1, TransferEnd::End);
}

CheckedRead read_transfers(const capture::CaptureInput& input, capture::InputFormat format,
                           const TransferAssembler::Handler& handler,
                           const TransferReading& reading) {
  TransferAssembler assembler(handler, reading.piece_bytes);
  EventReading events;
  events.began = reading.began;
  events.progress = reading.progress;
  events.same_sample = reading.same_sample;
  CheckedRead checked = read_events(input, format, assembler, events);
  assembler.finish(checked.read.samples);
  return checked;
}

}  // namespace i2c::analysis
