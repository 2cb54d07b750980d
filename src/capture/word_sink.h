// Where the sample words of a capture go as a reader makes them: our capture file, or the
// decoder and the analyses directly. Both take the same words in the same order, so what is
// decoded from an input equals what is decoded from the file converted from it.
#pragma once

#include <cstddef>

#include "capture/channels.h"

namespace i2c::capture {

class WordSink {
 public:
  virtual ~WordSink() = default;
  // Before the first word: the sample rate (0 when unknown) and the lines read.
  virtual void begin(double samplerate, const ChosenLines& lines) {
    (void)samplerate;
    (void)lines;
  }
  // `count` 16-bit little-endian words that follow those taken before.
  virtual void take(const unsigned char* words, std::size_t count) = 0;
};

}  // namespace i2c::capture
