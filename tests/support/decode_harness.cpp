#include "support/decode_harness.h"

#include <cstdio>
#include <cstdlib>

#include "decode/bus_decoder.h"
#include "output/event_log.h"
#include "run/run_output.h"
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
    offered_ += std::to_string(static_cast<int>(kind)) + '@' + std::to_string(sample) + ' ';
    outputs_.log_event(kind, text, sample);
  }
  bool take_data_byte(std::uint8_t byte, TransferPhase phase) override {
    return outputs_.take_data_byte(byte, phase);
  }

 private:
  EventSink& outputs_;
  std::string& offered_;
};

const unsigned char* words_of(const std::string& capture) {
  return reinterpret_cast<const unsigned char*>(capture.data());
}

}  // namespace

DecodedBytes decode_with_product(const std::string& capture, bool rom_synthesis, ScanPath scan_path,
                                 std::size_t piece_samples, std::size_t block_size) {
  Streams s(true);
  {
    StreamWriter console(s.console.get(), StreamWriter::Passing::InBlocks, block_size);
    StreamWriter control(s.control.get(), StreamWriter::Passing::InBlocks, block_size);
    EventLog log(console, control);
    RunOutput output(log, s.image.get(), rom_synthesis);
    NotingSink noting(output, s.offered);
    BusDecoder decoder(noting, scan_path);
    const std::size_t count = capture.size() / 2;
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
