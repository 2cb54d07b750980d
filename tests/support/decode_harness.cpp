/*
 * Produces the console, control file and image bytes of a capture by several routes, so that tests
 * can compare them. Each route opens a Streams, lets its decoding write there, and collects the
 * bytes once the decoding is over. The product route feeds one decoder in order and notes the
 * events it offers on their way to the log. The cut and parallel routes decode parts on their own
 * and must put the output back in capture order. Captures held in memory are borrowed, not copied.
 */
#include "support/decode_harness.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "decode/bus_decoder.h"
#include "decode/cut_points.h"
#include "io/placed_file.h"
#include "output/event_log.h"
#include "output/rom_synthesis.h"
#include "run/output_chunk.h"
#include "run/parallel_decode.h"
#include "run/piece_output.h"
#include "support/reference_walker.h"
#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

#if defined(__unix__)
// Memory streams keep the many comparisons of the fuzzer fast.
class OutputStream {
 public:
  explicit OutputStream(bool /*text: the same on this platform*/ = false)
      : stream_(open_memstream(&data_, &size_)) {}
  // The stream is closed first, since closing may still write to the buffer, which open_memstream
  // leaves to the caller to free.
  ~OutputStream() {
    std::fclose(stream_);
    std::free(data_);
  }
  std::FILE* get() const { return stream_; }
  std::string bytes() const {
    std::fflush(stream_);
    return {data_, size_};
  }

 private:
  // Both stand before stream_ because members are initialized in this order: open_memstream takes
  // their addresses, and a later initializer would wipe what it set.
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};
#else
// A file in a fresh folder: the control file must be a text stream, as in a run.
class OutputStream {
 public:
  explicit OutputStream(bool text = false)
      : stream_(std::fopen((dir_ / "out").string().c_str(), text ? "w+" : "w+b")) {}
  ~OutputStream() { std::fclose(stream_); }
  std::FILE* get() const { return stream_; }
  std::string bytes() const {
    std::fflush(stream_);
    return read_file(dir_ / "out");
  }

 private:
  // Declared before stream_, so that the folder exists when the file is opened and is still there
  // when the destructor closes it.
  TempDir dir_;
  std::FILE* stream_;
};
#endif

// The product writes the control file as a text stream; the reference walker writes its CR LF
// itself, into a binary one.
struct Streams {
  explicit Streams(bool control_as_text) : control(control_as_text) {}
  OutputStream console;
  OutputStream control;
  OutputStream image;
  std::string offered;
  DecodedBytes bytes() const { return {console.bytes(), control.bytes(), image.bytes(), offered}; }
};

// Notes each event the decoder offers, with its sample index, on its way to the outputs.
class NotingSink final : public EventSink {
 public:
  NotingSink(EventSink& outputs, std::string& offered) : outputs_(outputs), offered_(offered) {}
  void log_event(EventKind kind, EventText text, std::uint64_t sample) override {
    // An event of kind 2 at sample 17 adds "2@17 ". It is noted before it is passed on, whatever
    // the outputs then do with it.
    offered_ += std::to_string(static_cast<int>(kind)) + '@' + std::to_string(sample) + ' ';
    outputs_.log_event(kind, text, sample);
  }

 private:
  EventSink& outputs_;
  std::string& offered_;
};

const unsigned char* words_of(const std::string& capture) {
  return reinterpret_cast<const unsigned char*>(capture.data());
}

// Chunks without bound, each piece's kept apart in the order they were handed over.
class KeepingChunks final : public ChunkSource {
 public:
  KeepingChunks(std::size_t chunk_events, bool rom_synthesis)
      : chunk_events_(chunk_events), rom_synthesis_(rom_synthesis) {}
  // Files the filled chunk under its piece, then makes a new one with memory of its own; none is
  // reused. The deques matter: growing at the end leaves earlier elements where they are, and
  // pieces_ keeps pointers to them.
  OutputChunk* next_chunk(std::int64_t piece, OutputChunk* filled) override {
    last_chunk(piece, filled);
    memory_.emplace_back(OutputChunk::bytes_needed(chunk_events_, rom_synthesis_));
    chunks_.emplace_back();
    chunks_.back().place(memory_.back().data(), chunk_events_, rom_synthesis_);
    return &chunks_.back();
  }
  // A null chunk means there is nothing to file. The list grows to the piece's number, so piece 2
  // arriving first makes three entries, two of them empty.
  void last_chunk(std::int64_t piece, OutputChunk* filled) override {
    if (filled == nullptr) return;
    if (pieces_.size() <= static_cast<std::size_t>(piece)) pieces_.resize(piece + 1);
    pieces_[static_cast<std::size_t>(piece)].push_back(filled);
  }
  // Goes by piece number and then by order of filling, and stops at the first chunk that is not
  // passed on.
  void pass_on(io::StreamWriter& console, io::StreamWriter& control, std::FILE* image) const {
    for (const auto& piece : pieces_) {
      for (const OutputChunk* chunk : piece) {
        if (!pass_on_chunk(*chunk, console, control, image)) return;
      }
    }
  }

 private:
  std::size_t chunk_events_;
  bool rom_synthesis_;
  std::deque<std::vector<unsigned char>> memory_;
  std::deque<OutputChunk> chunks_;
  std::vector<std::vector<const OutputChunk*>> pieces_;
};

// A capture in memory read by one worker, slice by slice of the grid.
class MemorySlices final : public cores::SliceSource {
 public:
  MemorySlices(const std::string& capture, const ParallelSetup& setup)
      : capture_(capture), setup_(setup) {}
  // With 64-byte slices, slice 2 of a 151-byte capture starts at byte 128 and has 23 bytes left,
  // which makes 11 words; the odd byte is dropped. A slice past the end, or from unreadable_from
  // on, is reported as not whole.
  cores::SliceWords read(std::int64_t index) override {
    cores::SliceWords r;
    const std::size_t from = static_cast<std::size_t>(index) * setup_.slice_bytes;
    if (from >= capture_.size() ||
        (setup_.unreadable_from >= 0 && index >= setup_.unreadable_from)) {
      r.whole = false;
      return r;
    }
    r.words = reinterpret_cast<const unsigned char*>(capture_.data()) + from;
    r.count = std::min(setup_.slice_bytes, capture_.size() - from) / 2;
    return r;
  }

 private:
  const std::string& capture_;
  const ParallelSetup& setup_;
};

}  // namespace

DecodedBytes decode_cut_at_every_cut_point(const std::string& capture, bool rom_synthesis,
                                           std::size_t chunk_events) {
  Streams s(true);
  KeepingChunks chunks(chunk_events, rom_synthesis);
  const std::size_t count = capture.size() / 2;
  const unsigned char* words = words_of(capture);
  std::vector<std::size_t> starts = {0};
  CutFinder finder;
  // Collects the first sample of each part. With 10 samples and cuts at 3 and 6, the first search
  // returns 3, the next starts at 4 and returns 2, and the last starts at 7 and returns 3, all
  // that remains, which means no cut. With the end added, starts is 0, 3, 6, 10. Each search
  // begins one past the last cut so as not to find it again.
  for (std::size_t at = 0; at < count;) {
    const std::size_t found = finder.find(words + 2 * at, count - at);
    if (found == count - at) break;
    starts.push_back(at + found);
    at += found + 1;
  }
  starts.push_back(count);
  for (std::size_t part = 0; part + 1 < starts.size(); ++part) {
    PieceOutput output(chunks, static_cast<std::int64_t>(part), rom_synthesis, part != 0);
    BusDecoder decoder(output, &output);
    decoder.decode(words + 2 * starts[part], starts[part + 1] - starts[part]);
    output.finish();
  }
  {
    // The inner block destroys the writers before the streams are read below.
    io::StreamWriter console(s.console.get(), io::StreamWriter::Passing::InBlocks);
    io::StreamWriter control(s.control.get(), io::StreamWriter::Passing::InBlocks);
    chunks.pass_on(console, control, s.image.get());
  }
  return s.bytes();
}

DecodedBytes decode_in_parallel(const std::string& capture, bool rom_synthesis,
                                const ParallelSetup& setup, bool* read_all) {
  // The readers keep references to capture and setup, which both outlive the decode because it
  // ends within this call.
  std::vector<std::unique_ptr<cores::SliceSource>> readers;
  for (unsigned i = 0; i < setup.threads; ++i) {
    readers.push_back(std::make_unique<MemorySlices>(capture, setup));
  }
  return decode_in_parallel(std::move(readers), static_cast<std::int64_t>(capture.size()),
                            rom_synthesis, setup, read_all);
}

DecodedBytes decode_in_parallel(std::vector<std::unique_ptr<cores::SliceSource>> readers,
                                std::int64_t length, bool rom_synthesis, const ParallelSetup& setup,
                                bool* read_all) {
  Streams s(true);
  ParallelDecode::Plan plan;
  plan.length = length;
  plan.slice_bytes = setup.slice_bytes;
  plan.slices_per_block = setup.slices_per_block;
  plan.rom_synthesis = rom_synthesis;
  plan.chunk_events = setup.chunk_events;
  plan.line_bytes = setup.line_bytes;
  plan.chunk_memory = setup.chunk_memory;
  ParallelDecode parallel(plan);
  DecodeOutcome outcome;
  bool placed = true;
  // Files that have places, for the path that writes them there; the streams in memory (POSIX)
  // take their bytes only in order.
  std::FILE* const console_file = setup.console_placed ? std::tmpfile() : s.console.get();
  std::FILE* const control_file = setup.control_placed ? std::tmpfile() : s.control.get();
  if (parallel.prepare(std::move(readers))) {
    io::StreamWriter console(console_file, io::StreamWriter::Passing::InBlocks);
    io::StreamWriter control(control_file, io::StreamWriter::Passing::InBlocks);
    io::PlacedFile console_at;
    io::PlacedFile control_at;
    if (setup.console_placed) placed = console_at.attach(console_file);
    // attach stands first so that it runs even when the console's failed, and that earlier failure
    // is still kept.
    if (setup.control_placed) placed = control_at.attach(control_file) && placed;
    // A run that gives no result counts as a default outcome, the same as when prepare fails.
    outcome = parallel.run({console, control, s.image.get(), &console_at, &control_at})
                  .value_or(DecodeOutcome{});
  }
  if (read_all != nullptr) *read_all = outcome.read_all;
  DecodedBytes bytes = s.bytes();
  if (setup.console_placed) {
    bytes.console = read_stream(console_file);
    std::fclose(console_file);
  }
  if (setup.control_placed) {
    bytes.control = read_stream(control_file);
    std::fclose(control_file);
  }
  // What a file without places would give is no output of the path under test.
  if (!placed) bytes.console = "(a temporary file has no places)";
  return bytes;
}

DecodedBytes decode_with_product(const std::string& capture, bool rom_synthesis, ScanPath scan_path,
                                 std::size_t piece_samples, std::size_t block_size) {
  Streams s(true);
  {
    io::StreamWriter console(s.console.get(), io::StreamWriter::Passing::InBlocks, block_size);
    io::StreamWriter control(s.control.get(), io::StreamWriter::Passing::InBlocks, block_size);
    EventLog log(console, control);
    RomImage rom(s.image.get());
    NotingSink noting(log, s.offered);
    BusDecoder decoder(noting, rom_synthesis ? &rom : nullptr, scan_path);
    const std::size_t count = capture.size() / 2;
    // With 10 samples and pieces of 4, the decoder gets 4, 4 and 2. An empty capture makes the
    // piece 0, but the loop is then not entered, so the zero step does no harm.
    const std::size_t piece = piece_samples == 0 ? count : piece_samples;
    for (std::size_t at = 0; at < count; at += piece) {
      const std::size_t n = count - at < piece ? count - at : piece;
      if (!decoder.decode(words_of(capture) + 2 * at, n)) break;
    }
  }
  return s.bytes();
}

DecodedBytes decode_with_reference(const std::string& capture, bool rom_synthesis) {
  Streams s(false);
  reference_walk(words_of(capture), capture.size() / 2, rom_synthesis,
                 {s.console.get(), s.control.get(), s.image.get(), &s.offered});
  return s.bytes();
}

}  // namespace i2c::testing
