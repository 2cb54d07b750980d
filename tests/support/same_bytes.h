// Comparing file contents of any size, with a failure message that names the first difference
// instead of printing megabytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace i2c::testing {

inline ::testing::AssertionResult same_bytes(const std::string& actual,
                                             const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(
      std::mismatch(
          actual.begin(),
          actual.begin() + static_cast<std::ptrdiff_t>(std::min(actual.size(), expected.size())),
          expected.begin())
          .first -
      actual.begin());
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size() << " were expected, first "
         << "difference at byte " << at << ": \"" << ::testing::PrintToString(actual.substr(at, 24))
         << "\" instead of \"" << ::testing::PrintToString(expected.substr(at, 24)) << "\"";
}

}  // namespace i2c::testing
