#include "analysis/transfers/window_start.h"

#include <algorithm>

#include "analysis/bus/same_sample_check.h"
#include "decode/cut_points.h"

namespace i2c::analysis {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;  // samples a read

void rethrow(const SliceRead& r) {
  if (r.error) std::rethrow_exception(r.error);
}

}  // namespace

std::uint64_t cut_point_before(const FixedWidthInput& input, std::uint64_t sample) {
  sample = std::min(sample, input.samples());
  const auto reader = open_slices(input, kPiece);
  std::uint64_t end = sample + 1 < input.samples() ? sample + 1 : input.samples();
  while (end > 2) {
    // A fresh finder sees no cut point in its first two samples: the pieces overlap by two.
    const std::uint64_t begin = end > kPiece ? end - kPiece : 0;
    const SliceRead r = reader->read(begin, static_cast<std::size_t>(end - begin));
    rethrow(r);
    CutFinder finder;
    std::optional<std::uint64_t> last;
    for (std::size_t at = 0; at < r.count;) {
      const std::size_t k = at + finder.find(r.words + 2 * at, r.count - at);
      if (k == r.count) break;
      last = begin + k;
      at = k + 1;
    }
    if (last && *last <= sample) return *last;
    if (begin == 0) break;
    end = begin + 2;
  }
  return 0;
}

CheckedRead read_transfers_from(const FixedWidthInput& input, std::uint64_t first,
                                std::uint64_t until, const TransferAssembler::Handler& handler,
                                const TransferReading& reading) {
  const auto reader = open_slices(input, kPiece);
  CheckedRead checked;
  checked.read.format = input.ours ? capture::InputFormat::Capture : capture::InputFormat::Raw;
  checked.read.summary.samplerate = input.samplerate;
  checked.read.summary.lines = input.lines;
  checked.read.samples = input.samples();
  checked.read.by_default = input.noted.by_default;
  checked.read.text = input.noted.text;
  if (reading.began) reading.began(input.samplerate, input.lines);
  // The lines' check looks at the capture's first samples, wherever the window is.
  LineCheck check;
  for (std::uint64_t at = 0; at < input.samples();) {
    const SliceRead r = reader->read(
        at, static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, input.samples() - at)));
    rethrow(r);
    if (!check.take(r.words, r.count) || r.count == 0 || !r.whole) break;
    at += r.count;
  }

  TransferAssembler assembler(handler, reading.piece_bytes);
  // The walk from the beginning saw a STOP in the sample before the cut point.
  if (first != 0) assembler.log_event(EventKind::Stop, EventText::stop(), first - 1);
  FromSample shifted(assembler, first);
  SameSampleDecoder decoder(shifted, SameSample::Condition);
  CutFinder after;  // the first cut point at or after `until` ends the walk
  std::uint64_t at = first;
  std::uint64_t stop = input.samples();
  while (at < stop) {
    const SliceRead r =
        reader->read(at, static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, stop - at)));
    rethrow(r);
    std::size_t count = r.count;
    if (at + count > until) {
      // Cut points are looked for from `until` on; the finder's first two samples are never one.
      const std::uint64_t from = std::max(at, until > 2 ? until - 2 : 0);
      const std::size_t skip = static_cast<std::size_t>(from - at);
      const std::size_t k = skip + after.find(r.words + 2 * skip, count - skip);
      if (k < count && at + k >= until) {
        count = k;  // sample at + k - 1 is a STOP: nothing is under way after it
        stop = at + k;
      }
    }
    decoder.decode(r.words, count);
    at += count;
    if (reading.progress) reading.progress(2 * (at - first), 2 * (stop - first));
    if (!r.whole || r.count == 0) break;
  }
  assembler.finish(at);
  checked.warnings = check.warnings(checked.read);
  if (auto warning = decoder.finish().warning()) checked.warnings.push_back(std::move(*warning));
  return checked;
}

}  // namespace i2c::analysis
