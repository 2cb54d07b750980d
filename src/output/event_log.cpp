#include "output/event_log.h"

#include <cstddef>

#include "platform/text_streams.h"

namespace i2c {
namespace {

// Longest event text is 14 characters; every line feed may become CR LF.
constexpr std::size_t kLineCapacity = 200;

}  // namespace

void EventLog::log_event(EventKind kind, std::string_view text) {
  const int k = static_cast<int>(kind);
  if (k == last_kind_) return;
  last_kind_ = k;

  char line[kLineCapacity];
  std::size_t n = 0;
  const std::size_t room = kLineCapacity - 2;
  for (std::size_t i = 0; i < text.size() && n < room; ++i) line[n++] = text[i];
  line[n++] = '\n';
  console_.end_line({line, n});

  // The control file holds CR LF on every platform; where the text stream does not add the CR,
  // it is written here.
  if constexpr (platform::kTextStreamsStoreCrLf) {
    control_file_.end_line({line, n});
  } else {
    char stored[2 * kLineCapacity];
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (line[i] == '\n') stored[m++] = '\r';
      stored[m++] = line[i];
    }
    control_file_.end_line({stored, m});
  }
}

}  // namespace i2c
