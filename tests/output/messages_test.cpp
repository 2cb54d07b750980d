// The console texts, compared with their Shift_JIS (code page 932) bytes written out here by hand
// from the Japanese texts, so that a wrong byte in a constant cannot hide behind itself.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "output/messages.h"

namespace i2c::testing {
namespace {

// "95 aa 90 cd" -> the four bytes.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  // Holds the byte being built: each digit moves what is there up four bits, so "9a" gives 9, then
  // 9 * 16 + 10 = 154, which is 0x9a.
  unsigned value = 0;
  int digits = 0;
  for (char c : hex) {
    if (c == ' ') continue;
    // In ASCII the digits sort before the letters, so one comparison tells them apart. Only
    // lower-case letters work: the arithmetic counts from 'a' and nothing checks for other
    // characters.
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    if (++digits == 2) {
      bytes += static_cast<char>(value);
      value = 0;
      digits = 0;
    }
  }
  // A digit left without its partner fails the test here and prints the text, rather than being
  // dropped unnoticed.
  EXPECT_EQ(digits, 0) << hex;
  return bytes;
}

TEST(Messages, FileMessagesAreTheirShiftJisBytes) {
  // The Japanese text only labels a failure; the comparison is between the constant and the bytes
  // spelled out in hex.
  struct Case {
    const char* text;
    std::string_view constant;
    const char* hex;
  };
  const Case cases[] = {
      {"分析ファイルがRDできません", messages::kCaptureUnreadable,
       "95 aa 90 cd 83 74 83 40 83 43 83 8b 82 aa 52 44 82 c5 82 ab 82 dc 82 b9 82 f1"},
      {"制御ファイルが作成できません", messages::kControlNotCreated,
       "90 a7 8c e4 83 74 83 40 83 43 83 8b 82 aa 8d ec 90 ac 82 c5 82 ab 82 dc 82 b9 82 f1"},
      {"バイナリファイルが作成できません", messages::kImageNotCreated,
       "83 6f 83 43 83 69 83 8a 83 74 83 40 83 43 83 8b 82 aa 8d ec 90 ac 82 c5 82 ab 82 dc 82 b9 "
       "82 f1"},
      {"バイナリファイルがライトできません", messages::kImageNotWritten,
       "83 6f 83 43 83 69 83 8a 83 74 83 40 83 43 83 8b 82 aa 83 89 83 43 83 67 82 c5 82 ab 82 dc "
       "82 b9 82 f1"},
      {"制御ファイルがライトできません", messages::kControlNotWritten,
       "90 a7 8c e4 83 74 83 40 83 43 83 8b 82 aa 83 89 83 43 83 67 82 c5 82 ab 82 dc 82 b9 82 f1"},
  };
  for (const auto& c : cases) {
    // Both sides carry their length, so a missing or extra byte at the end fails as well as a
    // wrong one.
    EXPECT_EQ(c.constant, from_hex(c.hex)) << c.text;
  }
}

TEST(Messages, RomBannerIsItsShiftJisBytes) {
  // 47 equals signs and a line feed, used both above and below the three lines of text.
  const std::string rule =
      "3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d "
      "3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 3d 0a";
  // Some pieces join with no blank between them, as in "0a" followed by "20". That is harmless
  // because from_hex pairs digits by counting them and skips blanks.
  const std::string banner =
      rule +
      // "  I2C-ROM合成" and 34 blanks
      "20 20 49 32 43 2d 52 4f 4d 8d 87 90 ac 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 "
      "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 0a"
      // "  基本方式に対応" and 31 blanks
      "20 20 8a ee 96 7b 95 fb 8e ae 82 c9 91 ce 89 9e 20 20 20 20 20 20 20 20 20 20 20 20 20 20 "
      "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 0a"
      // "  デバイスによっては、対応のために改造が必要" and 3 blanks
      "20 20 83 66 83 6f 83 43 83 58 82 c9 82 e6 82 c1 82 c4 82 cd 81 41 91 ce 89 9e 82 cc 82 bd "
      "82 df 82 c9 89 fc 91 a2 82 aa 95 4b 97 76 20 20 20 0a" +
      rule +
      // "  Enter key "
      "20 20 45 6e 74 65 72 20 6b 65 79 20";
  EXPECT_EQ(messages::kRomBanner, from_hex(banner));
}

}  // namespace
}  // namespace i2c::testing
