#include "analysis/transfers/transfer_lister.h"

namespace i2c::analysis {

void TransferLister::take(const Transfer& t) {
  // The address is known before the first data byte, so every piece is judged alike.
  if (only_ && !(t.address && t.address7() == *only_)) return;
  if (!window_.contains(t.start)) return;  // every piece has the transfer's start
  if (t.continues) {
    spill_.add(t.data);
    return;
  }
  format_.record(t, &spill_, out_);
  spill_.clear();
  if (each_line_) out_.send();
}

}  // namespace i2c::analysis
