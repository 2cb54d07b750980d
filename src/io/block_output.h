// Text that goes out in blocks as it is made: memory stays bounded, and a reader at the other end
// of a pipe sees the first lines soon. The text is made in a short string and moved into the
// buffered writer, which passes it on block by block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "io/buffered_writer.h"

namespace i2c::io {

class BlockOutput {
 public:
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  using Sink = BufferedWriter::Destination;

  explicit BlockOutput(Sink sink) : writer_(kBlockBytes, std::move(sink)) {
    text_.reserve(2 * kTextBytes);
  }

  // Where the text is made; call `send_if_full` every few hundred bytes appended.
  std::string& text() { return text_; }
  void send_if_full() {
    if (text_.size() >= kTextBytes) move_text();
  }
  // Passes what was made so far on, then `bytes` as they are: text made elsewhere in large pieces.
  void write_through(std::string_view bytes) {
    move_text();
    writer_.write_through(bytes);
  }
  // Passes everything made so far on.
  void send() {
    move_text();
    writer_.pass_on();
  }

 private:
  // Small enough to stay in the processor's cache between the appends and the copy.
  static constexpr std::size_t kTextBytes = 4 * 1024;

  void move_text() {
    writer_.write(text_);
    text_.clear();
  }

  BufferedWriter writer_;
  std::string text_;
};

}  // namespace i2c::io
