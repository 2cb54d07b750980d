/*
 * Formats each conflict as a JSON item as it arrives, so memory holds only the first few conflicts
 * and a bounded stretch of text.
 */
#include "analysis/eeprom/eeprom_conflicts.h"

#include "analysis/transfers/transfer_formats.h"

namespace i2c::analysis {

ConflictLog::ConflictLog(std::optional<std::filesystem::path> report, std::size_t memory_bytes)
    : report_(std::move(report)), memory_bytes_(memory_bytes) {}

void ConflictLog::add(const EepromConflict& conflict) {
  if (first_.size() < kShown) first_.push_back(conflict);
  ++count_;
  if (!report_) return;
  // The comma leads each later item; testing count_ rather than text_ keeps it right after a spill
  // empties text_.
  text_ += count_ == 1 ? "\n  {\"address\": " : ",\n  {\"address\": ";
  format::append_number(text_, conflict.address);
  text_ += ", \"was\": ";
  format::append_number(text_, conflict.was);
  text_ += ", \"now\": ";
  format::append_number(text_, conflict.now);
  text_ += ", \"sample\": ";
  format::append_number(text_, conflict.sample);
  text_ += '}';
  if (text_.size() >= memory_bytes_) {
    if (!spill_) spill_ = std::make_unique<io::TemporaryFile>(*report_);
    spill_->write(text_);
    text_.clear();
  }
}

void ConflictLog::write_json_items(const std::function<void(std::string_view)>& sink) {
  // Spilled text is older than text_, so it goes first.
  if (spill_) spill_->read_back(sink);
  if (!text_.empty()) sink(text_);
  if (count_ != 0) sink("\n");
}

}  // namespace i2c::analysis
