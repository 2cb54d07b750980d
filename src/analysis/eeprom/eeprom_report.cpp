/*
 * Turns a finished EEPROM image and its conflict log into text, handed piece by piece to a
 * caller's sink. The JSON report sends the counts first, lets the log stream its own items, then
 * closes the array and object. The summary sends a headline, optional hints, the known address
 * ranges and the conflicts the log kept in memory. Both read a single snapshot of the image's
 * counts.
 */
#include "analysis/eeprom/eeprom_report.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "analysis/transfers/transfer_formats.h"
#include "capture/text/text_values.h"

namespace i2c::analysis {
namespace {

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

using capture::count_of;

// Addresses with as many hexadecimal digits as the chip's highest needs, and at least three, so
// the small chips' ranges line up.
class AddressFormat {
 public:
  explicit AddressFormat(std::uint32_t size) {
    // Each further digit drops four bits of the highest address: size 4096 (top 0xfff) keeps 3
    // digits, size 131072 (top 0x1ffff) goes through 0x1fff to 0x1ff and gets 5.
    for (std::uint32_t top = size - 1; top > 0xfff; top >>= 4) ++digits_;
  }
  std::string operator()(std::uint32_t address) const {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits_, static_cast<unsigned>(address));
    return text;
  }

 private:
  int digits_ = 3;
};

const char* state_name(std::uint8_t state) {
  // Any state but Read comes out as "written", so the caller has to skip Unknown bytes first.
  return state == static_cast<std::uint8_t>(Known::Read) ? "read" : "written";
}

}  // namespace

void write_eeprom_report(const EepromImage& image, ConflictLog& conflicts,
                         const std::function<void(std::string_view)>& sink) {
  const EepromCounts c = image.counts();
  const EepromSetup& setup = image.setup();
  // Chip names are plain ASCII letters and digits: nothing to escape.
  std::string s = "{\"chip\": \"";
  s += setup.chip.name;
  const std::pair<const char*, std::uint64_t> fields[] = {
      {"device", setup.device},
      {"size", setup.chip.size},
      {"known", c.known()},
      {"read", c.read},
      {"written", c.written},
      {"unplaced_reads", c.unplaced_reads},
      {"ignored_transfers", c.ignored_transfers},
      {"incomplete_transfers", c.incomplete_transfers}};
  s += '"';
  // The chip name is already in the object, so every field can start with its own comma.
  for (const auto& [key, value] : fields) {
    s += ", \"";
    s += key;
    s += "\": ";
    format::append_number(s, value);
  }
  s += ", \"conflicts\": [";
  // What was built so far must go out before the log writes to the same sink, or the items would
  // precede their array.
  sink(s);
  conflicts.write_json_items(sink);
  sink("]}\n");
}

void write_eeprom_summary(const EepromImage& image, const ConflictLog& conflicts, bool report_asked,
                          const std::function<void(std::string_view)>& sink) {
  const EepromCounts c = image.counts();
  const EepromSetup& setup = image.setup();
  char device[8];
  std::snprintf(device, sizeof device, "0x%02x", setup.device);
  std::string line =
      std::string(setup.chip.name) + " at " + device + ": " + number(c.known()) + " of " +
      number(setup.chip.size) + " bytes known (" + number(c.read) + " read, " + number(c.written) +
      " written), " + count_of(conflicts.count(), "conflict", "conflicts") + ", " +
      count_of(c.unplaced_reads, "byte", "bytes") + " read from an unknown address, " +
      count_of(c.ignored_transfers, "transfer", "transfers") + " to other devices";
  if (c.incomplete_transfers != 0) {
    line += ", " + count_of(c.incomplete_transfers, "transfer", "transfers") +
            " with no complete address byte";
  }
  sink(line + "\n");

  const std::uint64_t complete = c.device_transfers + c.ignored_transfers;
  // The warning needs more incomplete transfers than complete ones, counting those to other
  // devices as complete: 6 against 5 warns, 5 against 5 does not.
  if (c.incomplete_transfers > complete) {
    sink(
        "warning: most transfers have no complete address byte: the capture looks undersampled "
        "(SDA changing in the same sample as SCL), and the image cannot be trusted\n");
  }
  // With a counter value given in the setup the hint would be pointless, so it is left out.
  if (c.unplaced_reads != 0 && !setup.counter) {
    sink(
        "note: bytes were read before the address counter was known; --counter gives its value "
        "at the start of the capture\n");
  }

  const AddressFormat hex(setup.chip.size);
  const std::vector<std::uint8_t>& map = image.map();
  for (std::uint32_t first = 0; first < map.size();) {
    // Stretches the run while the state stays the same. States unknown, read, read, written give
    // "0x001-0x002 read" and "0x003 written"; the unknown run prints nothing but is still stepped
    // over.
    std::uint32_t last = first;
    while (last + 1 < map.size() && map[last + 1] == map[first]) ++last;
    if (map[first] != static_cast<std::uint8_t>(Known::Unknown)) {
      sink((first == last ? hex(first) : hex(first) + "-" + hex(last)) + " " +
           state_name(map[first]) + "\n");
    }
    first = last + 1;
  }

  for (const EepromConflict& k : conflicts.first()) {
    char text[120];
    std::snprintf(text, sizeof text, "conflict at %s: was 0x%02x, now 0x%02x, sample %llu\n",
                  hex(k.address).c_str(), static_cast<unsigned>(k.was),
                  static_cast<unsigned>(k.now), static_cast<unsigned long long>(k.sample));
    sink(text);
  }
  // The log counts every conflict but keeps only the first few, so the difference is what was not
  // listed: 11 counted and 8 kept gives 3 more.
  if (conflicts.count() > conflicts.first().size()) {
    sink("and " +
         count_of(conflicts.count() - conflicts.first().size(), "more conflict", "more conflicts") +
         (report_asked ? " in the report\n" : " (--report lists them all)\n"));
  }
}

}  // namespace i2c::analysis
