// libFuzzer target: the second stage of transfers and eeprom, a converted capture (16-bit words,
// SCL in bit 0, SDA in bit 1) listed in every format and rebuilt into every kind of EEPROM. The
// first byte chooses the chip, the format and the piece size; the rest is the capture.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/eeprom/eeprom_chips.h"
#include "analysis/eeprom/eeprom_conflicts.h"
#include "analysis/eeprom/eeprom_image.h"
#include "analysis/eeprom/eeprom_report.h"
#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/transfer_formats.h"
#include "analysis/transfers/transfer_lister.h"
#include "fuzz_files.h"
#include "io/block_output.h"

namespace {

using namespace i2c;

// The capture as every subcommand opens an input, forced to our format.
capture::CaptureInput of_ours(const std::filesystem::path& file) {
  capture::CaptureInput input;
  input.name = file;
  input.format = capture::InputFormat::Capture;
  return input;
}

// The bits of `choice` set the run: the low two the format, bit 3 a rate of 1e6 or 0, bit 4
// whether the lister is given 0x50, the top three the piece size. So 0x5a lists as Jsonl at 1e6,
// with 0x50, in pieces of 129 bytes.
void list_transfers(const std::filesystem::path& capture, std::uint8_t choice) {
  static const analysis::TransferFormatKind kinds[] = {
      analysis::TransferFormatKind::Text, analysis::TransferFormatKind::Csv,
      analysis::TransferFormatKind::Jsonl, analysis::TransferFormatKind::Summary};
  std::uint64_t bytes = 0;
  // The callback only adds up sizes, so the listing is formatted in full but never stored.
  io::BlockOutput out([&](const char*, std::size_t count) { bytes += count; });
  const auto format = analysis::make_transfer_format(kinds[choice % 4], choice & 8 ? 1e6 : 0);
  analysis::TransferLister lister(*format, out,
                                  choice & 16 ? std::optional<unsigned>(0x50) : std::nullopt);
  format->begin(out);
  analysis::TransferReading reading;
  reading.progress = [&](std::uint64_t, std::uint64_t) { out.send(); };
  // From 1 to 449 and odd for every choice, so a piece size is never a whole number of 16-bit
  // words.
  reading.piece_bytes = 1 + (choice >> 5) * 64;
  analysis::read_transfers(
      of_ours(capture), capture::InputFormat::Capture,
      [&](const analysis::Transfer& t) { lister.take(t); }, reading);
  // The format's closing text goes into the same output, so the last send has to come after it.
  format->end(out);
  out.send();
}

// The remainder by 7 picks the chip from the same byte that picks the format: 0x5a is 90, which
// leaves 6, the 24c1025.
void rebuild_eeprom(const std::filesystem::path& capture, std::uint8_t choice) {
  const char* const chips[] = {"24c01", "24c02", "24c04", "24c16", "24c32", "24c512", "24c1025"};
  const analysis::EepromChip* chip = analysis::find_eeprom_chip(chips[choice % 7]);
  if (chip == nullptr) chip = analysis::find_eeprom_chip("24c02");
  analysis::EepromSetup setup;
  setup.chip = *chip;
  setup.device = 0x50;
  setup.page = chip->page;
  // Declared before the image, whose callback holds a reference to it.
  analysis::ConflictLog conflicts(fuzz::folder() / "report.json", 4096);
  analysis::EepromImage image(setup, [&](const analysis::EepromConflict& c) { conflicts.add(c); });
  analysis::TransferReading reading;
  reading.piece_bytes = 4096;
  analysis::read_transfers(
      of_ours(capture), capture::InputFormat::Capture,
      [&](const analysis::Transfer& t) { image.take(t); }, reading);
  std::uint64_t bytes = 0;
  // Reached only when the whole capture was read; an exception from the reading skips both
  // reports.
  analysis::write_eeprom_report(image, conflicts, [&](std::string_view t) { bytes += t.size(); });
  analysis::write_eeprom_summary(image, conflicts, true,
                                 [&](std::string_view t) { bytes += t.size(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The choice byte must exist; a single byte is enough and means an empty capture.
  if (size < 1) return 0;
  const auto capture = fuzz::folder() / "capture.bin";
  fuzz::write_bytes(capture, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  // Each stage has its own guard, so a reported error in the listing does not keep the rebuild
  // from running.
  fuzz::expecting_only_reported_errors([&] { list_transfers(capture, data[0]); });
  fuzz::expecting_only_reported_errors([&] { rebuild_eeprom(capture, data[0]); });
  return 0;
}
