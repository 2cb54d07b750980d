// Choosing the two bus lines among the channels a capture file declares.
#pragma once

#include <optional>

#include <string>
#include <vector>
#include "capture/setting_error.h"

namespace i2c::capture {

struct Channel {
  unsigned number;   // as the format counts them: a data bit, a column, the N of digital_N.bin
  std::string name;  // as the file gives it; may be empty
};

// The lines the caller asked for (Setting::Scl, Setting::Sda): a channel's name (any case) or its
// number.
// A channel as messages name it: "channel 3 \"SDA\"", or "channel 3" when it has no name.
std::string channel_text(const Channel& channel);

struct LineChoice {
  std::optional<std::string> scl;
  std::optional<std::string> sda;
};

struct ChosenLines {
  Channel scl;
  Channel sda;
};

// A line that cannot be found: the message names every such line and lists the channels, which
// it carries, so that the lines may be found another way when the names do not say.
class LinesNotFound : public SettingError {
 public:
  LinesNotFound(std::string file, Wording problem, std::vector<Channel> channels, bool unnamed)
      : SettingError(Kind::Request, file, "", problem),
        file_(std::move(file)),
        problem_(std::move(problem)),
        channels_(std::move(channels)),
        unnamed_(unnamed) {}
  // The same error with more said after it.
  LinesNotFound noted(const std::string& note) const {
    return LinesNotFound(file_, problem_ + note, channels_, unnamed_);
  }
  const std::vector<Channel>& channels() const { return channels_; }
  // Neither line was asked for and no channel is named for either.
  bool unnamed() const { return unnamed_; }

 private:
  std::string file_;
  Wording problem_;
  std::vector<Channel> channels_;
  bool unnamed_;
};

// "0 \"D0\", 1 \"D1\""
std::string channel_list(const std::vector<Channel>& channels);

// Without a choice, the channels named SCL and SDA are taken (a name ending in "SCL" or "SDA"
// counts, such as "I2C_SCL"). When a line cannot be found or a name fits several channels,
// throws a LinesNotFound naming `file`; when both lines are the same channel, a SettingError.
// Both list every channel with its number and name.
ChosenLines choose_lines(const std::vector<Channel>& channels, const LineChoice& choice,
                         const std::string& file);

}  // namespace i2c::capture
