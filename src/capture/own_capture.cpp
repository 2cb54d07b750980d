// Our own capture format read as an input like the others: its words pass through unchanged, in
// pieces as they arrive, so a capture decoded through here gives what i2c-decode gives. A stray
// odd final byte is ignored, as i2c-decode ignores it.
#include <cstring>

#include "capture/readers.h"
#include "capture/setting_error.h"
#include "io/input_file.h"

namespace i2c::capture {

ReadSummary read_own_capture(const Source& input, const ReadOptions& options, CaptureWriter& out,
                             const ReadProgress& progress) {
  if (options.lines.scl || options.lines.sda) {
    throw request_error(input.text(), "a capture of ours has SCL in bit 0 and SDA in bit 1; " +
                                          Setting::Scl + " and " + Setting::Sda +
                                          " are for the other formats");
  }
  ReadSummary summary;
  summary.samplerate = options.samplerate;
  summary.lines = {Channel{0, "SCL"}, Channel{1, "SDA"}};
  io::InputFile& file = input.opened();
  out.begin(summary.samplerate, summary.lines);
  // Read straight into the writer's buffer; a piece may end inside a word, kept for the next.
  bool carried = false;
  unsigned char carry = 0;
  for (;;) {
    std::size_t words = std::size_t{1} << 20;
    unsigned char* at = out.room(words);
    if (carried) at[0] = carry;
    const std::size_t skip = carried ? 1 : 0;
    const std::size_t got = file.read(at + skip, 2 * words - skip);
    if (got == 0) break;
    const std::size_t bytes = got + skip;
    carried = (bytes & 1) != 0;
    if (carried) carry = at[bytes - 1];
    out.appended(bytes / 2);
    if (progress) progress(file.offset(), file.size());
  }
  return summary;
}

}  // namespace i2c::capture
