#include "capture/text/text_pieces.h"

#include "cores/thread_policy.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace i2c::capture {
namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr std::size_t kReach = std::size_t{64} << 10;  // lines are far shorter
// The scan is a fraction of the time; past this many workers the reader's joining and writing
// is all that is left.
constexpr unsigned kMostWorkers = 8;
constexpr std::size_t kAhead = 2;  // pieces scanned beyond one for each worker
constexpr std::size_t kPad = 16;   // bytes before and after the text of a piece

std::size_t piece_bytes(const TextPieceOptions& options) {
  return options.piece_bytes != 0 ? options.piece_bytes : kPieceBytes;
}

// Workers beside the reader; 0: the reader reads alone.
unsigned workers(const io::InputFile& file, std::uint64_t from, const TextPieceOptions& options) {
  if (!file.positioned() || file.size() <= from) return 0;
  cores::ThreadWish wish;
  wish.asked = options.threads;
  wish.most = options.threads != 0 ? options.threads : kMostWorkers;
  wish.bytes = file.size() - from;
  if (options.least_bytes != 0) wish.from_bytes = options.least_bytes;
  const unsigned threads = cores::threads_for(wish);
  return threads < 2 ? 0 : threads;
}

// Just after the first line end at or after `at` of the `bytes` read: an LF, a CR LF, or a CR
// alone (old Mac exports); 0 when none is there or, for a CR at the last byte read, when the byte
// after it (not read, as `at_file_end` says there is one) could be an LF.
std::size_t after_line_end(const char* text, std::size_t at, std::size_t bytes, bool at_file_end) {
  for (; at < bytes; ++at) {
    const char c = text[at];
    if (c == '\n') return at + 1;
    if (c != '\r') continue;
    if (at + 1 < bytes) return text[at + 1] == '\n' ? at + 2 : at + 1;
    return at_file_end ? at + 1 : 0;
  }
  return 0;
}

// Whether a line ends just before `at`, of bytes of which the one at `at` was read too.
bool line_ends_before(const char* text, std::size_t at) {
  return text[at - 1] == '\n' || (text[at - 1] == '\r' && text[at] != '\n');
}

}  // namespace

bool TextPieces::worth(const io::InputFile& file, std::uint64_t from,
                       const TextPieceOptions& options) {
  return workers(file, from, options) != 0;
}

void TextPieces::read(TextInput& in, const TextPieceOptions& options, PieceJoiner& joiner,
                      Scan scan) {
  if (options.quick && worth(in.file(), in.offset(), options)) {
    TextPieces pieces(in.file(), in.offset(), options, std::move(scan));
    if (pieces.started()) {
      pieces.run(in, joiner);
      return;
    }
  }
  joiner.read_until(nullptr);
}

TextPieces::TextPieces(const io::InputFile& file, std::uint64_t from,
                       const TextPieceOptions& options, Scan scan)
    : file_(file),
      from_(from),
      to_(std::max(from, file.size())),
      piece_bytes_(piece_bytes(options)),
      reach_(options.reach != 0 ? options.reach : kReach),
      scan_(std::move(scan)),
      count_(static_cast<std::size_t>((to_ - from_ + piece_bytes_ - 1) / piece_bytes_)) {
  const std::size_t threads = std::min<std::size_t>(workers(file, from, options), count_);
  try {
    queue_.emplace(threads + kAhead, count_);
    for (std::size_t i = 0; i < threads; ++i) {
      buffers_.emplace_back(new char[kPad + piece_bytes_ + reach_ + 1 + kPad]());
    }
  } catch (const std::bad_alloc&) {
    // Fewer workers, for the buffers there are; none means reading alone.
  }
  if (!queue_) return;
  started_ = workers_.start(static_cast<unsigned>(buffers_.size()),
                            [this](unsigned i) { work(buffers_[i].get() + kPad); });
}

TextPieces::~TextPieces() {
  stop();
}

void TextPieces::stop() {
  if (queue_) queue_->close();
  workers_.join();
  started_ = 0;
}

void TextPieces::work(char* buffer) {
  for (;;) {
    const auto claim = queue_->claim();
    if (claim.item == nullptr) return;
    scan_piece(claim.number, buffer, *claim.item);
    queue_->ready(claim.number);
  }
}

void TextPieces::scan_piece(std::size_t piece, char* text, PieceScan& scan) const {
  scan.usable = false;
  scan.samples.clear();
  scan.stop = 0;
  scan.stop_lines = 0;
  scan.item_line = PieceScan::kNoItem;
  scan.levels = 0;
  scan.timed = false;
  scan.first = 0;
  scan.last = 0;
  scan.flag = false;
  // A piece runs from just after the first line end at or after the byte before its share of
  // the file, to just after the first one at or after the byte before the next piece's share:
  // its worker and the next one's find the same line end.
  const std::uint64_t share = from_ + piece * std::uint64_t{piece_bytes_};
  const bool last = piece + 1 == count_;
  const std::uint64_t from = piece == 0 ? from_ : share - 1;
  const std::uint64_t next = share + piece_bytes_ - 1;  // the byte before the next share
  const std::uint64_t to = last ? to_ : std::min<std::uint64_t>(to_, next + reach_);
  const auto bytes = static_cast<std::size_t>(to - from);
  try {
    if (file_.read_at(from, text, bytes) != bytes) return;
    const bool file_end = to == to_;
    std::size_t begin = 0;
    if (piece != 0) {
      begin = after_line_end(text, 0, bytes, file_end);
      if (begin == 0) return;  // no line starts in it: the reader's loop takes it
    }
    std::size_t end = bytes;
    if (!last) {
      // The search starts at the line end before `begin` when that is already past `next`.
      const auto after = static_cast<std::size_t>(next - from);
      const std::size_t search = begin != 0 ? std::max(after, begin - 1) : after;
      end = after_line_end(text, search, bytes, file_end);
      if (end == 0) {
        // A line longer than the reach: the piece ends at its last line end, and the reader's
        // loop reads on from there.
        scan.ends_at_next = false;
        end = std::min(after, bytes);
        while (end > begin && !line_ends_before(text, end)) --end;
      }
    }
    if (last) scan.ends_at_next = true;
    if (end < begin) end = begin;
    scan.start = from + begin;
    scan.size = end - begin;
    std::memset(text + end, 0, kPad);
    scan_(text + begin, text + end, scan);
    scan.usable = true;
  } catch (...) {
    // A read that failed, a file cut short since it was opened, memory: the reader's own loop
    // meets the same and says so.
    scan.usable = false;
  }
}

PieceScan* TextPieces::next() {
  return queue_->front();
}

void TextPieces::done() {
  queue_->pop();
}

std::uint64_t TextPieces::limit() {
  for (;;) {
    const PieceScan* piece = next();
    if (piece == nullptr) return kNoLimit;
    if (piece->usable) return piece->start;
    done();
  }
}

void TextPieces::pass() {
  if (next() != nullptr) done();
}

void TextPieces::run(TextInput& in, PieceJoiner& joiner) {
  std::uint64_t at = in.offset();
  std::uint64_t line = in.position_line();
  for (;;) {
    PieceScan* piece = next();
    if (piece == nullptr) return;
    if (piece->usable && piece->start == at && joiner.join(*piece)) {
      // The workers' scans are used: the read went parallel.
      if (joined_++ == 0) cores::count_parallel_run(started_);
      if (piece->item_line != PieceScan::kNoItem) in.mark_item(line + piece->item_line);
      at += piece->stop;
      line += piece->stop_lines;
      const bool whole = piece->stop == piece->size && piece->ends_at_next;
      done();
      in.report(at);
      if (whole) continue;
    } else if (!piece->usable || piece->start <= at) {
      done();  // read by the reader's own loop
    }
    in.seek(at, line);
    if (!joiner.read_until(this)) {
      while (next() != nullptr) done();
      return;
    }
    at = in.offset();
    line = in.position_line();
  }
}

}  // namespace i2c::capture
