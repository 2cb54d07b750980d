// Text that goes out in blocks as it is made: memory stays bounded, and a reader at the other end
// of a pipe sees the first lines soon.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace i2c::io {

class BlockOutput {
 public:
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  using Sink = std::function<void(std::string_view bytes)>;

  explicit BlockOutput(Sink sink) : sink_(std::move(sink)) { text_.reserve(2 * kBlockBytes); }

  // Where the text is made; call `send_if_full` every few hundred bytes appended.
  std::string& text() { return text_; }
  void send_if_full() {
    if (text_.size() >= kBlockBytes) send();
  }
  void send() {
    if (text_.empty()) return;
    sink_(text_);
    text_.clear();
  }

 private:
  Sink sink_;
  std::string text_;
};

}  // namespace i2c::io
