/*
 * Collects sample words in one block and passes them to a sink, either the caller's or a FileWords
 * that the writer owns. The append methods ask for room, store the words in place and commit them.
 * The end of the data reaches the sink through finish, so that call follows the last append.
 */
#include "capture/capture_writer.h"

#include <algorithm>
#include <new>

namespace i2c::capture {

// Each of the four words, little-endian, a short run of times over.
alignas(16) const unsigned char CaptureWriter::kRuns[4][2 * kShortRun] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
    {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0},
    {3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0}};

CaptureWriter::CaptureWriter(WordSink& out) : out_(&out), block_(kBlockBytes, to_sink()) {
  if (!block_.has_block()) throw std::bad_alloc();
}

// `file_` is declared before `out_` and so is built first, which lets `out_` point at it.
CaptureWriter::CaptureWriter(io::OutputFile& out)
    : file_(std::make_unique<FileWords>(out)), out_(file_.get()), block_(kBlockBytes, to_sink()) {
  if (!block_.has_block()) throw std::bad_alloc();
}

CaptureWriter::~CaptureWriter() = default;

io::BufferedWriter::Destination CaptureWriter::to_sink() {
  // The callback holds `this`, so the writer must stay where it was built. Blocks hold whole
  // words, so halving the byte count loses nothing.
  return [this](const char* bytes, std::size_t count) {
    out_->take(reinterpret_cast<const unsigned char*>(bytes), count / 2);
    passed_ += count / 2;
  };
}

void CaptureWriter::append_run(unsigned word, std::uint64_t count) {
  while (count != 0) {
    // The cap of 131072 words makes the 64-bit count fit a size_t, and room() may lower n further:
    // 300000 samples take at least three turns.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kBlockBytes / 2));
    unsigned char* at = room(n);
    for (std::size_t i = 0; i < n; ++i) {
      at[2 * i] = static_cast<unsigned char>(word);
      at[2 * i + 1] = static_cast<unsigned char>(word >> 8);
    }
    block_.commit(2 * n);
    count -= n;
  }
}

void CaptureWriter::append_levels(const unsigned char* levels, std::size_t count) {
  while (count != 0) {
    std::size_t n = count;
    unsigned char* at = room(n);
    for (std::size_t i = 0; i < n; ++i) {
      at[2 * i] = levels[i];
      at[2 * i + 1] = 0;
    }
    block_.commit(2 * n);
    levels += n;
    count -= n;
  }
}

void CaptureWriter::append_words(const unsigned char* words, std::size_t count) {
  const std::size_t bytes = 2 * count;
  // With 262000 of the 262144 bytes held, 144 are free: 72 words are copied, 73 go to
  // write_through.
  if (bytes <= kBlockBytes - block_.held()) {
    std::memcpy(block_.next(), words, bytes);
    block_.commit(bytes);
    return;
  }
  block_.write_through({reinterpret_cast<const char*>(words), bytes});
}

void CaptureWriter::finish() {
  block_.pass_on();
}

}  // namespace i2c::capture
