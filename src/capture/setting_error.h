// Errors of readers and writers that point the user at a setting: the bus lines, the sample rate,
// the bytes per sample. Their texts keep each setting apart from the words around it, so that the
// caller spells it the way its users give it (i2c-capture: as its option).
#pragma once

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace i2c::capture {

enum class Setting { Scl, Sda, Samplerate, Unitsize };

// How a caller calls a setting.
using SettingNames = std::string (*)(Setting);
// Names for callers with none of their own: "SCL line", "SDA line", "sample rate", "unitsize".
std::string plain_name(Setting setting);

// A text in which settings are named apart.
class Wording {
 public:
  Wording() = default;
  Wording(std::string text) { parts_.emplace_back(std::move(text)); }
  Wording(const char* text) : Wording(std::string(text)) {}
  Wording(Setting setting) { parts_.emplace_back(setting); }

  Wording& operator+=(const Wording& more) {
    parts_.insert(parts_.end(), more.parts_.begin(), more.parts_.end());
    return *this;
  }
  std::string spelled(SettingNames names) const;
  bool empty() const { return parts_.empty(); }

 private:
  std::vector<std::variant<std::string, Setting>> parts_;
};

inline Wording operator+(Wording a, const Wording& b) {
  a += b;
  return a;
}
// A setting beside plain text, which the operator above is not looked up for.
inline Wording operator+(Setting a, const Wording& b) {
  return Wording(a) + b;
}
inline Wording operator+(const Wording& a, Setting b) {
  return a + Wording(b);
}

class SettingError : public std::runtime_error {
 public:
  enum class Kind {
    Input,    // the input, read with the settings given, will not do
    Request,  // the settings given (or missing) will not do whatever the input holds
  };
  // "FILE: PLACE: WHAT", "FILE: WHAT" without a place, "WHAT" without a file.
  SettingError(Kind kind, std::string file, std::string place, Wording problem);

  Kind kind() const { return kind_; }
  std::string message(SettingNames names) const;

 private:
  Kind kind_;
  std::string file_;
  std::string place_;
  Wording problem_;
};

inline SettingError input_error(std::string file, std::string place, Wording problem) {
  return SettingError(SettingError::Kind::Input, std::move(file), std::move(place),
                      std::move(problem));
}
inline SettingError request_error(std::string file, Wording problem) {
  return SettingError(SettingError::Kind::Request, std::move(file), "", std::move(problem));
}

}  // namespace i2c::capture
