// The texts of the SVG drawings in a page, each with its place and the room it takes, as the
// report's styles set them (12px monospace, each character 7.2px, the timeline's counts 9px; ticks,
// bits, acknowledge bits, bytes and counts centred), for tests that every text lies inside its
// drawing and that no two tick labels of one axis are alike.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace i2c::testing {

struct SvgText {
  std::string css;
  std::string text;  // as written, entities counted as one character each
  double left = 0;
  double right = 0;
  double y = 0;
};

struct SvgDrawing {
  double width = 0;
  double height = 0;
  std::vector<SvgText> texts;
};

inline std::vector<SvgDrawing> svg_drawings(const std::string& page) {
  std::vector<SvgDrawing> drawings;
  // Each drawing found by hand, its tag alone by a regex: std::regex recurses per character
  // matched, and a drawing's whole body overflows the smaller stack of a thread on Windows.
  const std::regex view_box(R"re(viewBox="0 0 ([0-9.]+) ([0-9.]+)")re");
  const std::regex text(R"re(<text([^>]*)>([^<]*)</text>)re");
  const std::regex attribute(R"re(([a-z-]+)="([^"]*)")re");
  const std::regex entity("&[#a-z0-9]+;");
  for (std::size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at)) {
    const std::size_t tag_end = page.find('>', at);
    const std::size_t close = page.find("</svg>", tag_end);
    if (tag_end == std::string::npos || close == std::string::npos) break;
    const std::string tag = page.substr(at, tag_end - at);
    at = close;
    std::smatch size;
    if (!std::regex_search(tag, size, view_box)) continue;
    SvgDrawing drawing{std::stod(size[1].str()), std::stod(size[2].str()), {}};
    const std::string body = page.substr(tag_end + 1, close - tag_end - 1);
    for (auto t = std::sregex_iterator(body.begin(), body.end(), text); t != std::sregex_iterator();
         ++t) {
      SvgText st;
      st.text = (*t)[2].str();
      const std::string attributes = (*t)[1].str();
      double x = 0;
      std::string anchor;
      for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
           a != std::sregex_iterator(); ++a) {
        const std::string name = (*a)[1].str();
        if (name == "class") st.css = (*a)[2].str();
        if (name == "x") x = std::stod((*a)[2].str());
        if (name == "y") st.y = std::stod((*a)[2].str());
        // As the browser has it: a style of the element's own over the class's rule.
        const std::string value = (*a)[2].str();
        if (name == "style" && value.rfind("text-anchor:", 0) == 0) anchor = value.substr(12);
      }
      if (anchor.empty()) {
        const bool centred =
            st.css == "tick" || st.css == "bit" || st.css == "ack" || st.css == "byte";
        anchor = centred ? "middle" : "start";
      }
      const double wide =
          7.2 * static_cast<double>(std::regex_replace(st.text, entity, "e").size());
      st.left = anchor == "middle" ? x - wide / 2 : anchor == "end" ? x - wide : x;
      st.right = st.left + wide;
      drawing.texts.push_back(std::move(st));
    }
    drawings.push_back(std::move(drawing));
  }
  return drawings;
}

}  // namespace i2c::testing
