/*
 * Counts every conflict and keeps the first kShown; with a report path it also builds each one's
 * JSON text, moved to a temporary file whenever it reaches memory_bytes_.
 */
#include "analysis/eeprom_conflicts.h"

#include <cstdio>

namespace i2c::analysis {

ConflictLog::ConflictLog(std::optional<std::filesystem::path> report, std::size_t memory_bytes)
    : report_(std::move(report)), memory_bytes_(memory_bytes) {}

void ConflictLog::add(const EepromConflict& conflict) {
  if (first_.size() < kShown) first_.push_back(conflict);
  ++count_;
  if (!report_) return;
  char item[128];
  // The comma leads every item but the first, so no item depends on a later one.
  const int n = std::snprintf(
      item, sizeof item, "%s\n  {\"address\": %u, \"was\": %u, \"now\": %u, \"sample\": %llu}",
      count_ == 1 ? "" : ",", static_cast<unsigned>(conflict.address),
      static_cast<unsigned>(conflict.was), static_cast<unsigned>(conflict.now),
      static_cast<unsigned long long>(conflict.sample));
  text_.append(item, static_cast<std::size_t>(n));
  if (text_.size() >= memory_bytes_) {
    if (!spill_) spill_ = std::make_unique<io::TemporaryFile>(*report_);
    spill_->write(text_);
    text_.clear();
  }
}

void ConflictLog::write_json_items(const std::function<void(std::string_view)>& sink) {
  // Spilled text is older than what text_ still holds, so this order keeps conflicts as they were
  // added.
  if (spill_) spill_->read_back(sink);
  if (!text_.empty()) sink(text_);
  if (count_ != 0) sink("\n");
}

}  // namespace i2c::analysis
