#include "run/piece_output.h"

namespace i2c {

bool PieceOutput::make_room() {
  if (run_ended_) return false;
  if (chunk_ != nullptr && chunk_->event_count < chunk_->event_room &&
      (!rom_synthesis_ || chunk_->image_used < chunk_->image_room)) {
    return true;
  }
  chunk_ = source_.next_chunk(piece_, chunk_);
  run_ended_ = chunk_ == nullptr;
  return !run_ended_;
}

void PieceOutput::log_event(EventKind kind, EventText text, std::uint64_t) {
  if (!repeats_.keeps(kind) || !make_room()) return;
  // The event's number is kept; its lines are made when they are written.
  chunk_->events[chunk_->event_count++] = text.id();
  chunk_->console_bytes += console_lines_[text.id()].length;
  chunk_->control_bytes += control_lines_[text.id()].length;
}

bool PieceOutput::take_data_byte(std::uint8_t byte, TransferPhase phase) {
  if (run_ended_) return true;
  if (!rom_synthesis_ || phase != TransferPhase::ReadAfterWrite) return false;
  if (chunk_ == nullptr && !make_room()) return true;
  // The byte's line is in this chunk: make_room() left room for its byte when it made room for
  // the line.
  const std::size_t i = chunk_->image_used++;
  chunk_->image[i] = byte;
  chunk_->image_events[i] = static_cast<std::uint32_t>(chunk_->event_count);
  return false;
}

void PieceOutput::finish() {
  if (!run_ended_) source_.last_chunk(piece_, chunk_);
  chunk_ = nullptr;
}

}  // namespace i2c
