// The time axes of the report's drawings: ticks at round steps, far enough apart that their
// labels never overlap, each label unlike the others; and the width a text takes, so that every
// text can be kept inside its drawing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace i2c::analysis {

// The report's texts are 12px monospace: each character 0.6em wide.
constexpr double kCharWidth = 7.2;
inline double text_width(std::string_view text) {
  return kCharWidth * static_cast<double>(text.size());
}

struct AxisTick {
  double offset = 0;  // in samples from the axis's origin
  std::string label;
};

// Ticks over [lo, hi] samples from an origin drawn `pixels` a sample: in time ("-20 us", "0",
// "+40 us" when `signed_labels`) with a rate, in samples without one (rate 0). Each step is
// 1, 2 or 5 times a power of ten, the smallest whose labels keep a gap between them.
std::vector<AxisTick> axis_ticks(double lo, double hi, double rate, double pixels,
                                 bool signed_labels);

// "<text ...>" of a label centred at x and y, moved inwards (anchored at an end) when it would
// cross an edge of a drawing `width` wide. The anchor is a style of its own: a class's rule would
// win over an attribute.
std::string centred_label(double x, double y, std::string_view css, const std::string& text,
                          double width);

}  // namespace i2c::analysis
