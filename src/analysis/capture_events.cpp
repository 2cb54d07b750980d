/*
 * Streams a capture file through the bus decoder piece by piece, so the events reach the sink
 * while the file is still being read.
 */
#include "analysis/capture_events.h"

#include "capture/capture_reader.h"
#include "decode/bus_decoder.h"

namespace i2c::analysis {

std::uint64_t read_events(const std::filesystem::path& capture, EventSink& sink,
                          const std::function<void(std::uint64_t)>& progress) {
  capture::CaptureReader reader(capture);
  BusDecoder decoder(sink);
  std::uint64_t done = 0;
  reader.for_each_piece([&](const unsigned char* words, std::size_t count) {
    decoder.decode(words, count);
    // Progress is in bytes and a word is two of them: 3 words add 6.
    done += 2 * std::uint64_t{count};
    if (progress) progress(done);
    return true;
  });
  return reader.samples();
}

}  // namespace i2c::analysis
