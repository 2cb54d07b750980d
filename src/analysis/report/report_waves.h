// The waveform figures of a report: the line levels of a few short windows of a capture, read
// back from the file after the pass, and each drawn as an SVG timing diagram of SCL and SDA with
// its START, STOP and repeated START conditions, bits, bytes and acknowledge bits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io/input_file.h"

namespace i2c::analysis {

struct WaveWindow {
  std::uint64_t from = 0;            // the sample of levels[0]
  std::vector<std::uint8_t> levels;  // bit 0 SCL, bit 1 SDA, one a sample
};

// A span to draw between two edges, such as a measured timing interval, with its text.
struct WaveSpan {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::string label;
};

// A bit the decoder placed, to count the bits into bytes from when no START is in the window:
// the SCL rising edge nearest `sample` is bit `bit` (1 to 8 a byte's, 9 its acknowledge bit).
struct WaveAlign {
  std::uint64_t sample = 0;
  unsigned bit = 9;
};

// Reads the samples [from, to) of a capture of ours, as it was opened (fewer at its end, none
// when it cannot be read there).
WaveWindow read_wave_window(const io::InputFile& capture, std::uint64_t from, std::uint64_t to);

// The figure as an <svg> element; `rate` 0 puts the axis in samples. `event` is marked with a
// line and `title` written above it; every text is escaped.
std::string wave_svg(const WaveWindow& window, std::uint64_t event, double rate,
                     const std::string& title, const std::optional<WaveSpan>& span,
                     const std::optional<WaveAlign>& align = std::nullopt);

// "&lt;" for "<" and so on: text that is safe between tags and in attribute values.
std::string html_escape(std::string_view text);

// "12.5 us" for a time, or "#1234" when the rate is not known.
std::string place_text(std::uint64_t sample, double rate);

}  // namespace i2c::analysis
