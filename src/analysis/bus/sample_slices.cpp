#include "analysis/bus/sample_slices.h"

#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "io/file_error.h"
#include "io/open_file.h"
#include "io/piece_buffer.h"
#include "io/standard_input.h"
#include "platform/file_size.h"

namespace i2c::analysis {
namespace {

class FileSlices final : public SliceReader {
 public:
  FileSlices(const FixedWidthInput& input, std::size_t most_samples)
      : input_(input),
        file_(input.opened ? input.opened->get() : nullptr, input.bytes,
              most_samples * input.unitsize) {
    if (!input.opened || !input.opened->is_open()) {
      throw io::FileError(input.file.string(), "", "cannot read: not open");
    }
    if (!file_.obtain_buffer()) throw std::bad_alloc();
    if (!input.ours && !words_.obtain(2 * most_samples)) throw std::bad_alloc();
  }

  SliceRead read(std::uint64_t first, std::size_t count) override {
    const std::uint64_t from = first * input_.unitsize;
    const std::size_t wanted = count * input_.unitsize;
    const cores::SliceBytes got = file_.read_at(from, wanted);
    SliceRead r;
    r.count = got.size / input_.unitsize;
    r.words = input_.ours ? got.bytes : pack(got.bytes, r.count);
    if (got.size == wanted && got.error == 0) return r;
    r.whole = false;
    const std::uint64_t done = from + got.size;
    if (got.error != 0) {
      r.error = std::make_exception_ptr(
          io::FileError(input_.file.string(), io::at_byte(done),
                        std::string("read failed: ") + std::strerror(got.error)));
    } else if (!input_.ours) {
      r.error = std::make_exception_ptr(capture::raw_cut_short(input_.file, done, input_.bytes));
    }
    return r;
  }

 private:
  // The two lines' bits of each raw sample as a word, SCL in bit 0, SDA in bit 1.
  const unsigned char* pack(const unsigned char* in, std::size_t count) {
    const unsigned scl = input_.lines.scl.number;
    const unsigned sda = input_.lines.sda.number;
    unsigned char* out = words_.piece();
    const std::size_t size = input_.unitsize;
    const unsigned char* scl_byte = in + scl / 8;
    const unsigned char* sda_byte = in + sda / 8;
    const unsigned scl_shift = scl % 8;
    const unsigned sda_shift = sda % 8;
    for (std::size_t i = 0; i < count; ++i) {
      out[2 * i] = static_cast<unsigned char>(((scl_byte[i * size] >> scl_shift) & 1u) |
                                              (((sda_byte[i * size] >> sda_shift) & 1u) << 1));
      out[2 * i + 1] = 0;
    }
    return out;
  }

  const FixedWidthInput& input_;
  cores::SliceReader file_;
  io::PieceBuffer words_;
};

}  // namespace

std::optional<FixedWidthInput> fixed_width_input(const capture::CaptureInput& input,
                                                 capture::InputFormat format) {
  using capture::InputFormat;
  if (format != InputFormat::Capture && format != InputFormat::Raw) return std::nullopt;
  if (io::is_standard_input(input.name)) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(input.name, error)) return std::nullopt;
  FixedWidthInput fixed;
  fixed.file = input.name;
  fixed.samplerate = input.options.samplerate;
  if (format == InputFormat::Capture) {
    if (input.options.lines.scl || input.options.lines.sda) return std::nullopt;
    fixed.lines = {capture::Channel{0, "SCL"}, capture::Channel{1, "SDA"}};
  } else {
    try {
      fixed.lines = capture::raw_lines(input.options);
    } catch (const capture::SettingError&) {
      return std::nullopt;
    }
    fixed.ours = false;
    fixed.unitsize = input.options.unitsize;
  }
  // The length is that of the file opened, which the readers read, whatever the name holds later.
  auto opened = std::make_shared<io::OpenFile>();
  if (!opened->open(input.name.string().c_str(), "rb")) return std::nullopt;
  const std::int64_t length = platform::stream_length(opened->get());
  if (length < 0) return std::nullopt;
  fixed.bytes = static_cast<std::uint64_t>(length);
  fixed.opened = std::move(opened);
  return fixed;
}

std::unique_ptr<SliceReader> open_slices(const FixedWidthInput& input, std::size_t most_samples) {
  return std::make_unique<FileSlices>(input, most_samples);
}

}  // namespace i2c::analysis
