#include "analysis/transfers/transfer_listing.h"

#include <algorithm>
#include <memory>

#include "analysis/bus/sample_slices.h"
#include "analysis/transfers/bus_transfers.h"
#include "analysis/transfers/transfer_lister.h"
#include "analysis/transfers/transfers_on_cores.h"
#include "analysis/transfers/window_start.h"

namespace i2c::analysis {

CheckedRead list_transfers(const capture::CaptureInput& input, capture::InputFormat format_kind,
                           const ListingSettings& settings, io::BlockOutput& out,
                           const capture::ReadProgress& progress) {
  const TransferFormatKind kind = settings.kind;
  // The times need the rate, which the input tells only once its header is read.
  std::unique_ptr<TransferFormat> format;
  std::optional<TransferLister> lister;
  const auto open_listing = [&](double rate) {
    format = make_transfer_format(kind, rate);
    lister.emplace(*format, out, settings.only_address, settings.each_line,
                   settings.window.range(rate));
    format->begin(out);
  };
  TransferReading reading;
  reading.began = [&](double rate, const capture::ChosenLines&) { open_listing(rate); };
  reading.progress = [&](std::uint64_t done, std::uint64_t total) {
    out.send();  // what one piece of the capture gave goes out now
    if (progress) progress(done, total);
  };
  reading.piece_bytes = settings.held_data_bytes;
  reading.same_sample = settings.same_sample;
  const auto take = [&](const Transfer& t) { lister->take(t); };
  // A large file of fixed-width samples is listed on every core, unless a person watches it come
  // line by line.
  std::optional<FixedWidthInput> fixed;
  if (!settings.each_line) fixed = fixed_width_input(input, format_kind);
  CorePlan plan;
  plan.threads = settings.threads;
  const bool on_cores = fixed && core_workers(*fixed, plan) >= 2;
  bool listed_on_cores = false;
  const auto read = [&]() -> CheckedRead {
    // A window that opens late: decoded from the last cut point before it, to the first after
    // it, on this thread, unless the cores would cover it sooner.
    if (fixed && !settings.window.whole() && settings.same_sample == SameSample::Condition) {
      const capture::SampleRange window = settings.window.range(fixed->samplerate);
      if (window.from != 0) {
        const std::uint64_t first = cut_point_before(*fixed, window.from);
        const std::uint64_t span = std::min(window.to, fixed->samples()) - first;
        if (first != 0 && (!on_cores || span <= fixed->samples() / 4)) {
          return read_transfers_from(*fixed, first, window.to, take, reading);
        }
      }
    }
    if (on_cores) {
      format = make_transfer_format(kind, fixed->samplerate);
      CoreListing core{kind, settings.only_address, reading.progress};
      core.same_sample = settings.same_sample;
      core.window = settings.window.range(fixed->samplerate);
      // Written whole, its end too; when no thread was to be had, in order, on this one.
      if (auto whole = list_on_cores(*fixed, *format, core, out, plan)) {
        listed_on_cores = true;
        return *whole;
      }
      format.reset();
    }
    return read_transfers(input, format_kind, take, reading);
  };
  const CheckedRead checked = read();
  if (!listed_on_cores) {
    if (!format) open_listing(checked.read.summary.samplerate);
    format->end(out);
  }
  return checked;
}

}  // namespace i2c::analysis
