// The conflicts of an EEPROM rebuild: the first few kept for the summary, and, when a report is
// asked for, every one of them as report text, spilled to a scratch file beside the report once
// it outgrows a fixed amount of memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/eeprom/eeprom_image.h"
#include "io/temporary_file.h"

namespace i2c::analysis {

class ConflictLog {
 public:
  static constexpr std::size_t kShown = 20;

  // With `report` set, the text of every conflict is kept for it.
  explicit ConflictLog(std::optional<std::filesystem::path> report,
                       std::size_t memory_bytes = std::size_t{1} << 20);

  void add(const EepromConflict& conflict);

  std::uint64_t count() const { return count_; }
  const std::vector<EepromConflict>& first() const { return first_; }
  // The report's list of conflicts, one per line: hands its text, in pieces, to `sink`.
  void write_json_items(const std::function<void(std::string_view)>& sink);
  bool spilled() const { return spill_ != nullptr; }

 private:
  std::optional<std::filesystem::path> report_;
  std::size_t memory_bytes_;
  std::uint64_t count_ = 0;
  std::vector<EepromConflict> first_;
  std::string text_;
  std::unique_ptr<io::TemporaryFile> spill_;
};

}  // namespace i2c::analysis
