// The waveform figures of a report: the line levels of a few short windows of a capture, read
// back from the file after the pass with the bus decoder's events there, and each drawn as an SVG
// timing diagram of SCL and SDA with its START, STOP and repeated START conditions, bits, bytes
// and acknowledge bits, as the decoder read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/bus_decoder.h"
#include "io/input_file.h"

namespace i2c::analysis {

// An event of the bus decoder in a figure's window.
struct WaveMark {
  std::uint64_t sample = 0;
  EventKind kind = EventKind::Start;
  EventText text = EventText::start();
};

struct WaveWindow {
  std::uint64_t from = 0;            // the sample of levels[0]
  std::vector<std::uint8_t> levels;  // bit 0 SCL, bit 1 SDA, one a sample
  std::vector<WaveMark> marks;       // the decoder's events in the window, in order
  bool in_transfer = false;          // a START was read before `from` and no STOP since
};

// A span to draw between two edges, such as a measured timing interval, with its text.
struct WaveSpan {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::string label;
};

// Reads the samples [from, to) of a capture of ours, as it was opened (fewer at its end, none
// when it cannot be read there), with the events the decoder gives there under `rule`: decoded
// again from `resume`, where the decoder stood in the pass at a sample at or before `from`.
WaveWindow read_wave_window(const io::InputFile& capture, std::uint64_t from, std::uint64_t to,
                            const BusDecoder::Place& resume, SameSample rule);
// The same of capture words in memory, `words` beginning at `resume`'s sample.
WaveWindow wave_window(const unsigned char* words, std::size_t count, std::uint64_t from,
                       std::uint64_t to, const BusDecoder::Place& resume, SameSample rule);

// The figure as an <svg> element; `rate` 0 puts the axis in samples. `event` is marked with a
// line and `title` written above it; every text is escaped.
std::string wave_svg(const WaveWindow& window, std::uint64_t event, double rate,
                     const std::string& title, const std::optional<WaveSpan>& span);

// "&lt;" for "<" and so on: text that is safe between tags and in attribute values.
std::string html_escape(std::string_view text);

// "12.5 us" for a time, or "#1234" when the rate is not known.
std::string place_text(std::uint64_t sample, double rate);

}  // namespace i2c::analysis
