#include "run/run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cores/cut_schedule.h"
#include "cores/slice_reader.h"
#include "cores/thread_policy.h"
#include "decode/bus_decoder.h"
#include "io/capture_file.h"
#include "io/capture_pieces.h"
#include "io/open_file.h"
#include "io/placed_file.h"
#include "output/event_log.h"
#include "output/messages.h"
#include "output/rom_synthesis.h"
#include "platform/text_streams.h"
#include "run/file_names.h"
#include "run/parallel_decode.h"

namespace i2c {
namespace {

constexpr std::int64_t kLeastSlicesPerBlock = 4;

class Run {
 public:
  explicit Run(const RunSettings& settings)
      : settings_(settings),
        console_(settings.console, settings.console_passing),
        control_writer_(nullptr, io::StreamWriter::Passing::InBlocks),
        pieces_(capture_) {}

  int go();

 private:
  void say(std::string_view message) {
    console_.write(message);
    console_.flush();
  }
  // Whatever was shown must be on the console before the wait begins.
  void wait_for_key() {
    console_.flush();
    settings_.wait_for_key();
  }
  bool decode_pieces(BusDecoder& decoder);
  // Gets what decoding on several threads needs, when the capture is large enough for it.
  void prepare_parallel();
  DecodeOutcome decode(BusDecoder& decoder, const RomImage& rom);

  const RunSettings& settings_;
  // Each output file has one owner, which closes it; the writers in front of them go first.
  io::OpenFile control_;
  io::OpenFile image_;
  io::StreamWriter console_;
  io::StreamWriter control_writer_;
  io::CaptureFile capture_;
  io::CapturePieces pieces_;
  std::optional<ParallelDecode> parallel_;
  const platform::FileView* view_ = nullptr;  // the capture's, when the workers read it so
  bool placed_control_failed_ = false;
};

void Run::prepare_parallel() {
  const std::int64_t length = capture_.length();
  if (settings_.console_passing != io::StreamWriter::Passing::InBlocks || length <= 0) return;
  ParallelDecode::Plan plan;
  plan.length = length;
  plan.slice_bytes = cores::even_slice_bytes(settings_.piece_bytes);
  // Blocks of at least four slices: the first slice of a block is read twice, by the worker
  // of the piece that ends there and by the block's own; with two a block, half again as much.
  const auto slices =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(length) - 1) / plan.slice_bytes + 1);
  plan.slices_per_block =
      settings_.slices_per_block != 0
          ? settings_.slices_per_block
          : std::max<std::int64_t>(kLeastSlicesPerBlock, (slices + cores::Grid::kMostBlocks - 1) /
                                                             cores::Grid::kMostBlocks);
  plan.rom_synthesis = settings_.rom_synthesis;
  cores::ThreadWish wish;
  wish.asked = settings_.decode_threads;
  wish.bytes = static_cast<std::uint64_t>(length);
  if (settings_.parallel_from_bytes >= 0) {
    wish.from_bytes = static_cast<std::uint64_t>(settings_.parallel_from_bytes);
  }
  parallel_.emplace(plan);
  wish.units = parallel_->blocks();
  const unsigned threads = cores::threads_for(wish);
  std::vector<std::unique_ptr<cores::SliceSource>> readers;
  std::size_t reader_bytes = 0;
  if (threads >= 2) {
    // In place where the capture can be viewed: nothing copied, no buffer for each worker.
    if (settings_.view_capture) view_ = capture_.view();
    if (view_ != nullptr) reader_bytes = platform::FileView::held_bytes(plan.slice_bytes);
    try {
      for (unsigned i = 0; i < threads; ++i) {
        if (view_ != nullptr) {
          readers.push_back(std::make_unique<cores::ViewedWordSlices>(*view_, plan.slice_bytes));
          continue;
        }
        auto reader =
            std::make_unique<cores::WordSlices>(capture_.stream(), length, plan.slice_bytes);
        if (!reader->obtain_buffer()) break;
        readers.push_back(std::move(reader));
      }
    } catch (...) {
      // Fewer readers: as many threads as there are.
    }
  }
  // Without two workers the decode stays in this thread.
  if (readers.size() < 2 || !parallel_->prepare(std::move(readers), reader_bytes)) {
    parallel_.reset();
  }
}

DecodeOutcome Run::decode(BusDecoder& decoder, const RomImage& rom) {
  if (parallel_) {
    // The outputs that have places are written there by the workers; the console only where its
    // stream stores the lines as they are made (no text stream that adds a CR).
    console_.flush();
    io::PlacedFile console_at;
    io::PlacedFile control_at;
    if (!platform::kTextStreamsStoreCrLf) console_at.attach(settings_.console);
    control_at.attach(control_.get());
    const auto outcome =
        parallel_->run({console_, control_writer_, image_.get(), &console_at, &control_at});
    placed_control_failed_ = control_at.failed();
    parallel_.reset();
    if (outcome) {
      // A capture cut short while viewed may have been read as zeros past the cut.
      if (view_ != nullptr && !view_->intact()) return {false, outcome->image_write_failed};
      return *outcome;
    }
  }
  DecodeOutcome outcome;
  outcome.read_all = decode_pieces(decoder);
  outcome.image_write_failed = rom.write_failed();
  return outcome;
}

// Decodes the piece at hand and every further one. Returns false when a read failed.
bool Run::decode_pieces(BusDecoder& decoder) {
  do {
    if (!decoder.decode(pieces_.bytes(), pieces_.size() / 2)) return true;
  } while (pieces_.next());
  return !pieces_.read_failed();
}

int Run::go() {
  if (settings_.rom_synthesis) {
    show_rom_banner(console_);
    wait_for_key();
  }

  if (!capture_.open(kCaptureFileName)) {
    say(messages::kCaptureUnreadable);
    wait_for_key();
    return 0;
  }
  // Everything the run needs is had before an output file is touched: a capture that cannot be
  // read, or memory that cannot be had, leaves the outputs as they were.
  EventLog log(console_, control_writer_);
  RomImage rom;
  BusDecoder decoder(log, settings_.rom_synthesis ? &rom : nullptr);
  if (!decoder.has_edge_buffer() || !console_.has_block() || !control_writer_.has_block() ||
      !pieces_.obtain_buffer(settings_.piece_bytes) || !pieces_.read_first()) {
    say(messages::kCaptureUnreadable);
    capture_.close();
    wait_for_key();
    return 0;
  }
  prepare_parallel();

  // An output that is the capture itself, through a link, is not created: that would empty it.
  if (!control_.create_unless(kControlFileName, "w+", capture_.identity())) {
    say(messages::kControlNotCreated);
    wait_for_key();
    return 0;
  }
  if (!image_.create_unless(kImageFileName, "wb+", capture_.identity())) {
    say(messages::kImageNotCreated);
    wait_for_key();
    return 0;  // the control file is closed when the run ends, after the wait
  }

  // Its writer hands it whole blocks: the stream's own buffer would only split each in two.
  std::setvbuf(control_.get(), nullptr, _IONBF, 0);
  control_writer_.attach(control_.get());
  rom.attach(image_.get());
  const DecodeOutcome outcome = decode(decoder, rom);
  const bool read_all = outcome.read_all;
  capture_.close();

  if (outcome.image_write_failed) {
    say(messages::kImageNotWritten);
    wait_for_key();
    control_writer_.finish();
    control_.close();
    image_.close();
    return 0;
  }

  control_writer_.finish();
  const bool control_stored =
      control_.close() && !control_writer_.failed() && !placed_control_failed_;
  const bool image_stored = image_.close();

  if (!read_all) say(messages::kCaptureUnreadable);
  if (!control_stored) say(messages::kControlNotWritten);
  if (!image_stored) say(messages::kImageNotWritten);
  wait_for_key();
  return 0;
}

}  // namespace

int run_program(const RunSettings& settings) noexcept {
  // Nothing in a run throws: every buffer is taken without throwing and reported as a capture
  // that cannot be read. Should the key wait given throw all the same, the run ends there.
  try {
    Run run(settings);
    return run.go();
  } catch (...) {
    return 0;
  }
}

}  // namespace i2c
