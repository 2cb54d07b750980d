#include "run/piece_output.h"

#include <cstring>

namespace i2c {

bool PieceOutput::make_room() {
  if (run_ended_) return false;
  if (chunk_ != nullptr && chunk_->text_room - chunk_->console_used >= EventLine::kSlot &&
      chunk_->text_room - chunk_->control_used >= EventLine::kSlot &&
      (!rom_synthesis_ || chunk_->image_used < chunk_->image_room)) {
    return true;
  }
  chunk_ = source_.next_chunk(piece_, chunk_);
  run_ended_ = chunk_ == nullptr;
  return !run_ended_;
}

void PieceOutput::log_event(EventKind kind, EventText text, std::uint64_t) {
  if (!repeats_.keeps(kind) || !make_room()) return;
  // Whole slots are copied; only the line's own bytes are counted.
  const EventLine& console = console_lines_[text.id()];
  const EventLine& control = control_lines_[text.id()];
  std::memcpy(chunk_->console + chunk_->console_used, console.bytes.data(), EventLine::kSlot);
  std::memcpy(chunk_->control + chunk_->control_used, control.bytes.data(), EventLine::kSlot);
  chunk_->console_used += console.length;
  chunk_->control_used += control.length;
}

bool PieceOutput::take_data_byte(std::uint8_t byte, TransferPhase phase) {
  if (run_ended_) return true;
  if (!rom_synthesis_ || phase != TransferPhase::ReadAfterWrite) return false;
  if (chunk_ == nullptr && !make_room()) return true;
  // The byte's line is in this chunk: make_room() left room for its byte when it made room for
  // the line.
  const std::size_t i = chunk_->image_used++;
  chunk_->image[i] = byte;
  chunk_->console_ends[i] = static_cast<std::uint32_t>(chunk_->console_used);
  chunk_->control_ends[i] = static_cast<std::uint32_t>(chunk_->control_used);
  return false;
}

void PieceOutput::finish() {
  if (!run_ended_) source_.last_chunk(piece_, chunk_);
  chunk_ = nullptr;
}

}  // namespace i2c
