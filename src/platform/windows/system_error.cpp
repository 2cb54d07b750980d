/*
 * Looks up the system's message for an error code and trims its end.
 */
#include "platform/windows/system_error.h"

#include <windows.h>

namespace i2c::platform {

std::string system_error_text(unsigned long code) {
  char text[256] = {};
  // Without IGNORE_INSERTS, a message holding %1 would need arguments, and none are passed.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, sizeof text, nullptr);
  // A failed lookup leaves n at 0, so s starts empty and code 5 would give "error 5".
  std::string s(text, n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  return s.empty() ? "error " + std::to_string(code) : s;
}

}  // namespace i2c::platform
