/*
 * Picks the SCL and SDA channels, by the caller's text where there is one and otherwise by the
 * channels' names. Both searches return every match, so that choose_lines can tell none, one and
 * several apart. It looks for both lines before it throws, and one error then tells of both.
 */
#include "capture/channels.h"

#include <algorithm>
#include <cctype>

#include "capture/setting_error.h"
#include "capture/text/text_values.h"

namespace i2c::capture {
namespace {

bool is_number(const std::string& s) {
  // all_of holds for an empty string, hence the separate test.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// The channels that a user's text names: its exact name in any case, else its number.
std::vector<const Channel*> named_by(const std::vector<Channel>& channels,
                                     const std::string& text) {
  std::vector<const Channel*> found;
  for (const Channel& c : channels) {
    if (upper(c.name) == upper(text)) found.push_back(&c);
  }
  // Numbers count only when no name fits: with a channel 0 named "1", the text "1" means channel
  // 0, even if there is a channel 1.
  if (found.empty() && is_number(text)) {
    for (const Channel& c : channels) {
      // Compared as text, so "01" does not fit channel 1 and a very long number cannot overflow.
      if (std::to_string(c.number) == text) found.push_back(&c);
    }
  }
  return found;
}

// Without a choice: the channel named LINE, else the ones whose name ends in LINE.
std::vector<const Channel*> guessed(const std::vector<Channel>& channels, const std::string& line) {
  // `line` must be in upper case, since only the channel's name is converted.
  std::vector<const Channel*> exact;
  std::vector<const Channel*> ending;
  for (const Channel& c : channels) {
    const std::string name = upper(c.name);
    if (name == line) exact.push_back(&c);
    // The size test keeps the subtraction from wrapping and exact names out of `ending`. For
    // "I2C_SCL" the three characters from index 4 are compared.
    if (name.size() > line.size() &&
        name.compare(name.size() - line.size(), line.size(), line) == 0) {
      ending.push_back(&c);
    }
  }
  // With both "SCL" and "I2C_SCL" present, only "SCL" is returned, so the choice is not ambiguous.
  return exact.empty() ? ending : exact;
}

}  // namespace

// The first channels only, and how many more: a message stays a line a person reads.
std::string channel_text(const Channel& channel) {
  std::string text = "channel " + std::to_string(channel.number);
  if (!channel.name.empty()) text += " \"" + channel.name + "\"";
  return text;
}

std::string channel_list(const std::vector<Channel>& channels) {
  constexpr std::size_t kShown = 16;
  constexpr std::size_t kLongestName = 40;
  std::string list;
  for (std::size_t i = 0; i < channels.size() && i < kShown; ++i) {
    const Channel& c = channels[i];
    if (!list.empty()) list += ", ";
    list += std::to_string(c.number) + " \"";
    list += c.name.size() > kLongestName ? c.name.substr(0, kLongestName) + "..." : c.name;
    list += '"';
  }
  // Twenty channels give sixteen entries and ", and 4 more".
  if (channels.size() > kShown) {
    list += ", and " + std::to_string(channels.size() - kShown) + " more";
  }
  return list.empty() ? "none" : list;
}

ChosenLines choose_lines(const std::vector<Channel>& channels, const LineChoice& choice,
                         const std::string& file) {
  Wording problems;
  auto pick = [&](const std::optional<std::string>& asked, const std::string& line,
                  Setting setting) -> Channel {
    const auto found = asked ? named_by(channels, *asked) : guessed(channels, line);
    if (found.size() == 1) return *found.front();
    Wording what;
    if (asked && found.empty()) {
      what = setting + " " + *asked + ": no such channel";
    } else if (asked) {
      what = setting + " " + *asked + ": several channels have that name";
    } else if (found.empty()) {
      what = "no channel is named " + line + "; choose it with " + setting;
    } else {
      what = "several channels could be " + line + "; choose it with " + setting;
    }
    if (!problems.empty()) problems += "; ";
    problems += what;
    // A placeholder, so that the other line is looked for too; `problems` is no longer empty, so
    // it never leaves choose_lines.
    return Channel{0, ""};
  };
  // Braced initialisers run left to right, so a problem with SCL is told before one with SDA.
  ChosenLines lines{pick(choice.scl, "SCL", Setting::Scl), pick(choice.sda, "SDA", Setting::Sda)};
  if (!problems.empty()) {
    // Two channels ending in "SCL" make this false: there are names to go by, only too many.
    const bool unnamed = !choice.scl && !choice.sda && guessed(channels, "SCL").empty() &&
                         guessed(channels, "SDA").empty();
    throw LinesNotFound(file, problems + " (channels: " + channel_list(channels) + ")", channels,
                        unnamed);
  }
  // This must come after the throw above: two placeholders both have number 0 and would pass for
  // the same channel. Numbers are compared because one channel can be asked for by name and by
  // number.
  if (lines.scl.number == lines.sda.number) {
    throw input_error(file, "",
                      "SCL and SDA would be the same channel " + std::to_string(lines.scl.number) +
                          "; choose them with " + Setting::Scl + " and " + Setting::Sda +
                          " (channels: " + channel_list(channels) + ")");
  }
  return lines;
}

}  // namespace i2c::capture
