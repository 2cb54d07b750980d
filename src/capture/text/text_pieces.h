// The body of a large text capture (the value changes of a VCD, the rows of a CSV) read on
// several threads. It is cut into pieces at line ends; a worker reads each piece with positional
// reads and scans it with the format's quick loop from an unknown state, keeping its runs of
// levels (piece_levels.h), where it stopped, and what the reader needs to join it (its first and
// last time). The reader takes the pieces in file order: it joins each piece's runs to its own
// state, and where a worker's loop stopped (a word only the reader's full loop reads, an error, an
// item that crosses into the next piece, a time that goes back past the piece's start) the reader
// reads on itself, as it would alone, until it stands between two items at a piece's start. So
// every word out, every error and its line, is the one reader's; the workers only save it the
// common words.
//
// Memory is bounded: each worker has one buffer of a piece and a little more, and no more than a
// few pieces beyond the one being joined are scanned ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "capture/readers.h"
#include "capture/text/piece_levels.h"
#include "capture/text/text_input.h"
#include "cores/bounded_queue.h"
#include "cores/thread_policy.h"

namespace i2c::capture {

// What a worker found in one piece.
struct PieceScan {
  static constexpr std::uint64_t kNoItem = ~std::uint64_t{0};

  bool usable = false;           // false: the piece could not be read, or no line starts in it
  std::uint64_t start = 0;       // the file offset of its first byte, just after a line end
  std::size_t size = 0;          // its bytes
  bool ends_at_next = true;      // its end is where the next piece starts (or the end of the file)
  std::size_t stop = 0;          // where the quick loop stopped: `size` when it read everything
  std::uint64_t stop_lines = 0;  // line ends before `stop`
  std::uint64_t item_line = kNoItem;  // the line ends before the last item read, if any
  PieceSamples samples;
  unsigned levels = 0;  // at `stop`, as PieceLevels::levels gives them
  // The format's own: whether a time stamp or row came, the first's and the last's time (VCD)
  // or sample (CSV), and a flag of the last (CSV: all its cells are X).
  bool timed = false;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool flag = false;

  // Where the quick loop that began at `begin` stopped (its lines counted from the piece's
  // start), and the levels it left.
  void stopped_at(const char* begin, const TextInput::Held& place, unsigned levels_then) {
    stop = static_cast<std::size_t>(place.at - begin);
    stop_lines = place.line;
    item_line = place.item_line;
    levels = levels_then;
  }
};

class TextPieces;

// A format's reader, as the pieces are handed to it.
class PieceJoiner {
 public:
  virtual ~PieceJoiner() = default;
  // Joins a piece that starts where the reader stands: false, changing nothing, when the
  // piece's scan does not follow from the reader's state (a time before the reader's last).
  virtual bool join(PieceScan& piece) = 0;
  // Reads on with the reader's own loop from the input's position, until it stands between two
  // items at pieces.limit() (true) or at the end of the file (false).
  virtual bool read_until(TextPieces* pieces) = 0;
};

class TextPieces {
 public:
  // Scans the bytes [begin, end) of a piece into `scan` (from `stop` on). 16 bytes before
  // `begin` may be read, and 16 zeros follow `end`.
  using Scan = std::function<void(const char* begin, const char* end, PieceScan& scan)>;

  // Reads the body from where `in` stands to the end: on several threads when the file is large
  // enough and threads can be had, else with the joiner's own loop alone.
  static void read(TextInput& in, const TextPieceOptions& options, PieceJoiner& joiner, Scan scan);

  // Whether the bytes of `file` from `from` on are worth reading this way.
  static bool worth(const io::InputFile& file, std::uint64_t from, const TextPieceOptions& options);

  // Starts the workers on the bytes from `from` to the file's size.
  TextPieces(const io::InputFile& file, std::uint64_t from, const TextPieceOptions& options,
             Scan scan);
  ~TextPieces();
  TextPieces(const TextPieces&) = delete;
  TextPieces& operator=(const TextPieces&) = delete;

  // False when no worker could be started: the reader reads alone then.
  bool started() const { return started_ != 0; }

  // Reads the whole body: `in` stands at the first byte given to the constructor.
  void run(TextInput& in, PieceJoiner& joiner);

  // For PieceJoiner::read_until: where the next piece not taken yet starts (the largest offset
  // when none is left), and passing that piece by, to the reader's own loop.
  std::uint64_t limit();
  void pass();

  static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

 private:
  void work(char* buffer);
  void scan_piece(std::size_t piece, char* text, PieceScan& scan) const;
  // The next piece not taken yet, once its worker is done; null when none is left.
  PieceScan* next();
  void done();
  void stop();

  const io::InputFile& file_;
  std::uint64_t from_;
  std::uint64_t to_;
  std::size_t piece_bytes_;
  std::size_t reach_;
  Scan scan_;
  std::size_t count_;  // pieces
  // The pieces scanned ahead of the reader: a few more than there are workers.
  std::optional<cores::BoundedQueue<PieceScan>> queue_;
  std::vector<std::unique_ptr<char[]>> buffers_;
  cores::Workers workers_;
  unsigned started_ = 0;
  std::uint64_t joined_ = 0;  // pieces whose scans the reader joined
};

}  // namespace i2c::capture
