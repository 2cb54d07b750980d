// The event sink of one piece of a capture decoded on a worker thread: the lines the event log
// would write and the bytes ROM synthesis would append, put into chunks for the writers.
#pragma once

#include <cstdint>

#include "decode/byte_sink.h"
#include "decode/event_sink.h"
#include "output/event_log.h"
#include "run/output_chunk.h"

namespace i2c {

// Where the chunks of the pieces come from and go to.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // Takes `filled`, the piece's chunk with no room left (null for its first), and gives an empty
  // one for the piece with number `piece`; may wait for earlier output to be written. Null once
  // the run has ended.
  virtual OutputChunk* next_chunk(std::int64_t piece, OutputChunk* filled) = 0;
  // Takes the piece's last chunk (null when it has none), which may hold no bytes.
  virtual void last_chunk(std::int64_t piece, OutputChunk* filled) = 0;
};

// Both the events' sink and the bytes' one: it also ends the walk once the run has ended.
class PieceOutput final : public EventSink, public ByteSink {
 public:
  // `after_cut`: the piece starts at a cut point, after a STOP, rather than at the capture's
  // first sample.
  // `control` holds the control file's lines as this output's writer stores them.
  PieceOutput(ChunkSource& source, std::int64_t piece, bool rom_synthesis, bool after_cut,
              const EventLine* control = control_lines())
      : source_(source),
        piece_(piece),
        rom_synthesis_(rom_synthesis),
        repeats_(after_cut ? static_cast<int>(EventKind::Stop) : 0),
        console_lines_(console_lines()),
        control_lines_(control) {}

  void log_event(EventKind kind, EventText text, std::uint64_t sample) override;
  // Never asks to end the walk for an image byte (the writer finds a failed write); once the
  // run has ended, asks to end it.
  bool take_data_byte(std::uint8_t byte, TransferPhase phase) override;

  // Hands the last chunk over.
  void finish();
  // Starts over for another piece, as if made anew (after finish()).
  void begin(std::int64_t piece, bool after_cut) {
    piece_ = piece;
    repeats_ = RepeatRule(after_cut ? static_cast<int>(EventKind::Stop) : 0);
    chunk_ = nullptr;
    run_ended_ = false;
  }
  // The run ended while this piece was being decoded: its output goes nowhere.
  bool run_ended() const { return run_ended_; }

 private:
  bool make_room();

  ChunkSource& source_;
  std::int64_t piece_;
  bool rom_synthesis_;
  RepeatRule repeats_;
  const EventLine* console_lines_;
  const EventLine* control_lines_;
  OutputChunk* chunk_ = nullptr;
  bool run_ended_ = false;
};

}  // namespace i2c
