// Choosing the two bus lines among the channels a capture file declares.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace i2c::capture {

struct Channel {
  unsigned number;   // as the format counts them: a data bit, a column, the N of digital_N.bin
  std::string name;  // as the file gives it; may be empty
};

// The lines the caller asked for (Setting::Scl, Setting::Sda): a channel's name (any case) or its
// number.
struct LineChoice {
  std::optional<std::string> scl;
  std::optional<std::string> sda;
};

struct ChosenLines {
  Channel scl;
  Channel sda;
};

// Without a choice, the channels named SCL and SDA are taken (a name ending in "SCL" or "SDA"
// counts, such as "I2C_SCL"). When a line cannot be found, a name fits several channels, or both
// lines are the same channel, throws a SettingError naming `file` that lists every channel with
// its number and name.
ChosenLines choose_lines(const std::vector<Channel>& channels, const LineChoice& choice,
                         const std::string& file);

}  // namespace i2c::capture
