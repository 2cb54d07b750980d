// What an EEPROM rebuild found, for people (the summary) and for programs (the JSON report).
#pragma once

#include <functional>
#include <string_view>

#include "analysis/eeprom/eeprom_conflicts.h"
#include "analysis/eeprom/eeprom_image.h"

namespace i2c::analysis {

// The JSON report: the counts, then every conflict. Hands its text, in pieces, to `sink`.
void write_eeprom_report(const EepromImage& image, ConflictLog& conflicts,
                         const std::function<void(std::string_view)>& sink);

// The summary: a headline, a warning when the capture looks undersampled, the known address
// ranges and the first conflicts. `report_asked` says whether a report lists every conflict.
void write_eeprom_summary(const EepromImage& image, const ConflictLog& conflicts, bool report_asked,
                          const std::function<void(std::string_view)>& sink);

}  // namespace i2c::analysis
