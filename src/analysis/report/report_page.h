// A report of a capture as one self-contained HTML page: summary, timeline, waveforms, timing and
// (with a chip) the EEPROM's memory map, each a section with a stable id. CSS and SVG are inline,
// nothing is fetched, and nothing needs a script.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report/report_facts.h"
#include "io/input_file.h"

namespace i2c::analysis {

struct ReportPage {
  std::string name;    // of the capture, as the user gave it
  std::string format;  // of the capture, in words
  // A capture of ours as it was opened, read again for the waveform figures.
  std::shared_ptr<const io::InputFile> capture;
  std::uint64_t rate = 0;  // Hz; 0 when not known
  std::string picked;      // how the lines were found, when no channel was named for them
  std::vector<std::string> warnings;  // about the lines read
};

void write_report_page(const ReportPage& page, ReportGatherer& gathered,
                       const std::function<void(std::string_view)>& sink);

}  // namespace i2c::analysis
