/*
 * Spells one error from the same stored parts twice: with the plain names when it is constructed,
 * for what(), and again in message() with the names the caller passes.
 */
#include "capture/setting_error.h"

namespace i2c::capture {
namespace {

std::string joined(const std::string& file, const std::string& place, const std::string& what) {
  // The place is dropped too, even if one was given.
  if (file.empty()) return what;
  return place.empty() ? file + ": " + what : file + ": " + place + ": " + what;
}

}  // namespace

std::string plain_name(Setting setting) {
  switch (setting) {
    case Setting::Scl:
      return "SCL line";
    case Setting::Sda:
      return "SDA line";
    case Setting::Samplerate:
      return "sample rate";
    case Setting::Unitsize:
      return "unitsize";
  }
  return "setting";
}

std::string Wording::spelled(SettingNames names) const {
  std::string text;
  for (const auto& part : parts_) {
    if (const auto* words = std::get_if<std::string>(&part)) {
      text += *words;
    } else {
      text += names(std::get<Setting>(part));
    }
  }
  return text;
}

// The base class is initialised before the members, so joined and spelled read file, place and
// problem before the moves below empty them.
SettingError::SettingError(Kind kind, std::string file, std::string place, Wording problem)
    : std::runtime_error(joined(file, place, problem.spelled(plain_name))),
      kind_(kind),
      file_(std::move(file)),
      place_(std::move(place)),
      problem_(std::move(problem)) {}

std::string SettingError::message(SettingNames names) const {
  return joined(file_, place_, problem_.spelled(names));
}

}  // namespace i2c::capture
