/*
 * Chooses the ticks of an axis and places labels so that they stay inside a drawing. axis_ticks
 * turns a range in samples into time when a rate is given, takes one unit from the larger end,
 * then has label_of label coarser and coarser steps until the labels have room. centred_label
 * writes one label as SVG and works on its own, with the same width estimate.
 */
#include "analysis/report/svg_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace i2c::analysis {
namespace {

struct Unit {
  double scale;
  const char* name;
};

// The unit of the largest value shown, so that labels stay short.
Unit unit_for(double largest, double rate) {
  if (rate <= 0) return {1, ""};
  static constexpr Unit kUnits[] = {{1, " s"}, {1e-3, " ms"}, {1e-6, " us"}, {1e-9, " ns"}};
  for (const Unit& u : kUnits) {
    // The margin keeps a value that rounding left just under a unit in that unit: 0.00099999 s is
    // shown in ms, not as 999.99 us.
    if (largest >= u.scale * 0.99995) return u;
  }
  return {1e-12, " ps"};
}

std::string label_of(double value, double step, Unit unit, bool signed_labels) {
  // Zero gets neither sign nor unit; a negative zero from ceil is caught here too.
  if (value == 0) return "0";
  const double in_unit = value / unit.scale;
  const double step_in_unit = step / unit.scale;
  // Enough decimals to tell two steps apart: one for a step of 0.5, none for 5.
  const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step_in_unit) - 1e-9)));
  char text[48];
  std::snprintf(text, sizeof text, signed_labels ? "%+.*f%s" : "%.*f%s", decimals, in_unit,
                unit.name);
  return text;
}

}  // namespace

std::vector<AxisTick> axis_ticks(double lo, double hi, double rate, double pixels,
                                 bool signed_labels) {
  std::vector<AxisTick> ticks;
  if (!(hi > lo) || !(pixels > 0)) return ticks;
  const double per_value = rate > 0 ? rate : 1.0;  // samples a second, or a sample a sample
  const double vlo = lo / per_value;
  const double vhi = hi / per_value;
  const Unit unit = unit_for(std::max(std::fabs(vlo), std::fabs(vhi)), rate);
  constexpr double kGap = 14;  // pixels between two labels at least
  // Starts finer than can fit: from 0 to 1 ms, 1e-3 / 50 leads to steps of 10 and 20 us, skipped
  // for spanning over 40 steps, then 50 us with 21 ticks.
  double exponent = std::floor(std::log10((vhi - vlo) / 50));
  for (int tries = 0; tries < 40; ++tries, exponent += 1) {
    for (const double m : {1.0, 2.0, 5.0}) {
      const double step = m * std::pow(10.0, exponent);
      if (rate <= 0 && step < 1) continue;  // whole samples
      const double first = std::ceil(vlo / step - 1e-9);
      const double last = std::floor(vhi / step + 1e-9);
      if (last - first > 40) continue;
      std::vector<AxisTick> tried;
      double widest = 0;
      for (double k = first; k <= last; k += 1) {
        const double value = k * step;
        // first and last allow for rounding, so a tick may fall a hair outside the range and is
        // pulled back.
        AxisTick t{std::clamp(value * per_value, lo, hi),
                   label_of(value, step, unit, signed_labels)};
        widest = std::max(widest, text_width(t.label));
        tried.push_back(std::move(t));
      }
      if (step * per_value * pixels >= widest + kGap || tried.size() <= 1) return tried;
    }
  }
  return ticks;
}

std::string centred_label(double x, double y, std::string_view css, const std::string& text,
                          double width) {
  const double half = text_width(text) / 2;
  const char* anchor = "middle";
  if (x + half > width - 2) {
    anchor = "end";
    x = std::min(x, width - 2);
  } else if (x - half < 2) {
    anchor = "start";
    x = std::max(x, 2.0);
  }
  char place[96];
  std::snprintf(place, sizeof place,
                "<text class=\"%.*s\" x=\"%.1f\" y=\"%.1f\" style=\"text-anchor:%s\">",
                static_cast<int>(css.size()), css.data(), x, y, anchor);
  return place + text + "</text>";
}

}  // namespace i2c::analysis
