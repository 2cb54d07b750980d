/*
 * Counts transfers and their addresses from decoder events, and decodes under the second
 * same-sample rule only where the two rules part. The chosen rule's decoder feeds the sink through
 * a tee that also counts; at the first piece with such a change the count is rolled back and
 * another decoder takes over the tally. finish() closes the last transfer and returns the
 * findings, from which the warning text is built.
 */
#include "analysis/bus/same_sample_check.h"

#include <algorithm>
#include <vector>

#include "capture/text/text_values.h"

namespace i2c::analysis {
namespace {

std::string count_of(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string address_text(unsigned address7) {
  return "0x" + capture::hex_digits(address7, 2);
}

// The devices shown by name, the most addressed first; the rest are counted.
constexpr std::size_t kNamedDevices = 3;

}  // namespace

void TransferTally::close() {
  // A STOP with no transfer open counts nothing, and neither does the first START, which has
  // nothing to end.
  if (!open_) return;
  open_ = false;
  ++transfers_;
  if (!addressed_) ++without_address_;
}

void TransferTally::log_event(EventKind kind, EventText text, std::uint64_t) {
  switch (kind) {
    case EventKind::Start:
      close();
      open_ = true;
      addressed_ = false;
      return;
    case EventKind::Stop:
      close();
      return;
    case EventKind::Address:
      // Only the first address byte of a transfer counts, so the read and write counts add up to
      // the transfers that have an address.
      if (!open_ || addressed_) return;
      addressed_ = true;
      // Bit 0 is the direction and the upper seven bits the address: 0xD1 counts as a read of
      // 0x68, 0xD0 as a write to it.
      ++((text.byte() & 1u) != 0 ? reads_ : writes_)[text.byte() >> 1];
      return;
    case EventKind::Acknowledge:
    case EventKind::Data:
      return;
  }
}

void TransferTally::finish() {
  close();
}

void TransferTally::add(const TransferTally& later) {
  transfers_ += later.transfers_;
  without_address_ += later.without_address_;
  for (std::size_t a = 0; a < reads_.size(); ++a) {
    reads_[a] += later.reads_[a];
    writes_[a] += later.writes_[a];
  }
}

std::string TransferTally::text() const {
  std::vector<unsigned> devices;
  for (unsigned a = 0; a < 128; ++a) {
    if (reads_[a] + writes_[a] != 0) devices.push_back(a);
  }
  // Stable, so devices with equal counts stay in ascending address order.
  std::stable_sort(devices.begin(), devices.end(), [&](unsigned a, unsigned b) {
    return reads_[a] + writes_[a] > reads_[b] + writes_[b];
  });
  std::string text = count_of(transfers_, "transfer", "transfers");
  const auto device = [&](unsigned a) {
    return address_text(a) + " (" + count_of(writes_[a], "write", "writes") + ", " +
           count_of(reads_[a], "read", "reads") + ")";
  };
  if (devices.size() == 1 && without_address_ == 0) {
    text += ", all to " + device(devices[0]);
  } else if (!devices.empty()) {
    text += ", to ";
    for (std::size_t i = 0; i < devices.size() && i < kNamedDevices; ++i) {
      if (i != 0) text += ", ";
      text += device(devices[i]);
    }
    // With five devices, three are named and the text ends in "and 2 other addresses".
    if (devices.size() > kNamedDevices) {
      text +=
          " and " + count_of(devices.size() - kNamedDevices, "other address", "other addresses");
    }
  }
  text += without_address_ == 0 ? ", none without an address"
                                : ", " + std::to_string(without_address_) + " without an address";
  return text;
}

SameSampleDecoder::SameSampleDecoder(EventSink& sink, SameSample rule)
    : rule_(rule),
      tee_(sink, rule == SameSample::Condition ? &tally_ : nullptr),
      run_(tee_, rule) {}

void SameSampleDecoder::decode(const unsigned char* words, std::size_t count) {
  if (rule_ == SameSample::Data || other_) {
    run_.decode(words, count);
    if (other_) other_->decode(words, count);
    return;
  }
  // Place and tally are copied before the piece is decoded, because whether it holds a differing
  // sample is known only afterwards.
  const BusDecoder::Place before = run_.place();
  const TransferTally tally = tally_;
  run_.decode(words, count);
  if (run_.same_sample_changes() == 0) return;
  // The rules differ in this piece: the other walks it again from where both stood before it.
  tee_.stop_counting();
  // Drops what this piece added under the chosen rule. The second decoder then writes to the tally
  // directly, so the tee must have stopped counting or events would count twice.
  tally_ = tally;
  other_.emplace(tally_, SameSample::Data);
  other_->go_on_from(before);
  other_->decode(words, count);
}

SameSampleFindings SameSampleDecoder::finish() {
  tally_.finish();
  return {rule_, run_.same_sample_changes(), tally_};
}

void SameSampleFindings::add(const SameSampleFindings& later) {
  changes += later.changes;
  other.add(later.other);
}

std::optional<std::string> SameSampleFindings::warning(std::string_view option) const {
  if (rule != SameSample::Condition || changes == 0) return std::nullopt;
  return same_sample_warning(changes, option, other.text());
}

std::string same_sample_warning(std::uint64_t conditions, std::string_view option,
                                const std::string& gives) {
  return count_of(conditions, "START or STOP was", "STARTs or STOPs were") +
         " read in a sample in which SCL rose (the capture looks undersampled: SDA may change with "
         "the clock edge); with " +
         std::string(option) + ", which reads such a change as a data bit: " + gives;
}

}  // namespace i2c::analysis
