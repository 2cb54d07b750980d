/*
 * Gathers evidence, during the same pass as the main rebuild, on whether the options fit the
 * capture, and words it as notes. Taking a piece counts transfers and data bytes per address and
 * feeds the piece to one extra EepromImage per alternative page size, whose conflict handler
 * counts into its trial. The notes weigh these tallies against the main image's counts and
 * conflicts, so they make sense only after both have taken the same transfers.
 */
#include "analysis/eeprom/eeprom_hints.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace i2c::analysis {
namespace {

// Where every 24Cxx answers: 1010 followed by its chip-select or block-select bits.
constexpr unsigned kEepromFirst = 0x50;
constexpr unsigned kEepromLast = 0x57;
// Addresses named in the device note; the others are counted.
constexpr std::size_t kAddressesShown = 8;

std::string hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// The addresses the device answers at: with block-select bits, every combination of them.
std::string device_addresses(const EepromSetup& setup) {
  std::vector<unsigned> all;
  // An address matches when clearing its select bits leaves the device address. So setup.device
  // must have those bits zero and be below 128, or the list stays empty and front and back have
  // nothing to refer to.
  for (unsigned a = 0; a < 128; ++a) {
    if ((a & ~setup.chip.select_mask) == setup.device) all.push_back(a);
  }
  if (all.size() == 1) return hex2(all[0]);
  // An unbroken run is printed as a range: mask 0x7 at 0x50 gives 0x50-0x57. Mask 0x4 gives 0x50
  // and 0x54, a span of 5 for 2 addresses, so they are listed one by one.
  if (all.back() - all.front() + 1 == all.size()) return hex2(all.front()) + "-" + hex2(all.back());
  std::string text;
  for (const unsigned a : all) text += (text.empty() ? "" : ", ") + hex2(a);
  return text;
}

}  // namespace

EepromHints::EepromHints(const EepromSetup& setup) {
  for (const std::uint32_t page : family_pages(setup.chip)) {
    // EepromSetup wants a page no larger than the chip. For a 24c02 run with page 8, the one trial
    // left is 16.
    if (page != setup.page && page <= setup.chip.size) trials_.push_back({page, 0});
  }
  // The counts live in trials_, which is not resized again.
  for (Trial& trial : trials_) {
    EepromSetup other = setup;
    other.page = trial.page;
    std::uint64_t* count = &trial.conflicts;
    images_.push_back(
        std::make_unique<EepromImage>(other, [count](const EepromConflict&) { ++*count; }));
  }
}

void EepromHints::take(const Transfer& piece) {
  // A transfer may come in several pieces: only the piece that starts at data byte 0 counts it,
  // while data bytes add up over all of them.
  if (piece.first_data == 0 && piece.address) ++transfers_[piece.address7()];
  if (piece.address) data_bytes_[piece.address7()] += piece.data.size();
  for (const auto& image : images_) image->take(piece);
}

void EepromHints::write_notes(const EepromImage& image, std::uint64_t conflicts,
                              const std::function<void(std::string_view)>& sink) const {
  write_device_note(image, sink);
  write_page_note(conflicts, sink);
}

void EepromHints::write_device_note(const EepromImage& image,
                                    const std::function<void(std::string_view)>& sink) const {
  const EepromCounts counts = image.counts();
  const EepromSetup& setup = image.setup();
  const auto is_device = [&](unsigned a) { return (a & ~setup.chip.select_mask) == setup.device; };
  std::uint64_t device_bytes = 0;
  for (unsigned a = 0; a < 128; ++a) {
    if (is_device(a)) device_bytes += data_bytes_[a];
  }
  // Silent once the device got a data byte, or when no transfer went elsewhere, as there is then
  // no other address to suggest.
  if (device_bytes != 0 || counts.ignored_transfers == 0) return;
  // Where else a 24Cxx answers and data went: the most data first.
  std::vector<unsigned> memories;
  for (unsigned a = kEepromFirst; a <= kEepromLast; ++a) {
    if (!is_device(a) && data_bytes_[a] != 0) memories.push_back(a);
  }
  // A stable sort keeps the loop's ascending order among equal counts, so the lower address leads.
  std::stable_sort(memories.begin(), memories.end(),
                   [&](unsigned a, unsigned b) { return data_bytes_[a] > data_bytes_[b]; });

  std::string line;
  if (counts.device_transfers != 0) {
    // A probe of the device given, say, NACKed before the memory was read elsewhere.
    line = "note: no data byte went to " + device_addresses(setup) + " (" +
           std::to_string(counts.device_transfers) +
           (counts.device_transfers == 1 ? " transfer" : " transfers") + ")";
  } else {
    std::vector<unsigned> seen;
    for (unsigned a = 0; a < transfers_.size(); ++a) {
      if (transfers_[a] != 0) seen.push_back(a);
    }
    // Most transfers first; the lower address first among equals.
    std::stable_sort(seen.begin(), seen.end(),
                     [&](unsigned a, unsigned b) { return transfers_[a] > transfers_[b]; });
    line = "note: no transfer went to " + device_addresses(setup) + "; transfers went to ";
    for (std::size_t i = 0; i < seen.size() && i < kAddressesShown; ++i) {
      if (i != 0) line += ", ";
      line += hex2(seen[i]) + " (" + std::to_string(transfers_[seen[i]]) + ")";
    }
    if (seen.size() > kAddressesShown) {
      line += " and " + std::to_string(seen.size() - kAddressesShown) + " more addresses";
    }
    // seen is ordered by transfers, so this finds the busiest address in the EEPROM range. It is
    // the fallback when no such address got data, only probes for instance.
    const auto eeprom = std::find_if(
        seen.begin(), seen.end(), [](unsigned a) { return a >= kEepromFirst && a <= kEepromLast; });
    if (memories.empty() && eeprom != seen.end()) memories.push_back(*eeprom);
    if (memories.empty()) {
      sink(line + ", none of them where a 24Cxx answers (" + hex2(kEepromFirst) + "-" +
           hex2(kEepromLast) + ")\n");
    } else {
      // The suggested device has its select bits cleared, as EepromSetup requires: with mask 0x1,
      // traffic at 0x53 suggests 0x52.
      sink(line + ": try --device " + hex2(memories.front() & ~setup.chip.select_mask) + "\n");
    }
    return;
  }
  if (memories.empty()) {
    sink(line + "\n");
    return;
  }
  line += "; ";
  for (std::size_t i = 0; i < memories.size() && i < kAddressesShown; ++i) {
    const unsigned a = memories[i];
    if (i != 0) line += ", ";
    line += hex2(a) + " got " + std::to_string(data_bytes_[a]) +
            (data_bytes_[a] == 1 ? " data byte" : " data bytes") + " in " +
            std::to_string(transfers_[a]) + (transfers_[a] == 1 ? " transfer" : " transfers");
  }
  sink(line + ": try --device " + hex2(memories.front() & ~setup.chip.select_mask) + "\n");
}

void EepromHints::write_page_note(std::uint64_t conflicts,
                                  const std::function<void(std::string_view)>& sink) const {
  // The page size only places the bytes of page writes: when no other size changes the count,
  // the conflicts have another cause.
  const bool page_matters = std::any_of(trials_.begin(), trials_.end(),
                                        [&](const Trial& t) { return t.conflicts != conflicts; });
  // Without trials page_matters is false, so a family with a single page size gets no note. With 5
  // conflicts at page 8 and none at 16, the note ends "with --page 16: no conflicts".
  if (conflicts == 0 || !page_matters) return;
  std::string line = "note: the conflicts follow page writes";
  for (const Trial& t : trials_) {
    line += (&t == &trials_.front() ? ": " : "; ");
    line += "with --page " + std::to_string(t.page) + ": ";
    line += t.conflicts == 0
                ? std::string("no conflicts")
                : std::to_string(t.conflicts) + (t.conflicts == 1 ? " conflict" : " conflicts");
  }
  sink(line + "\n");
}

}  // namespace i2c::analysis
