// The program's console texts, as the Shift_JIS (code page 932) bytes the console shows.
#pragma once

#include <string_view>

namespace i2c::messages {

// "分析ファイルがRDできません": the capture file cannot be read (26 bytes).
inline constexpr std::string_view kCaptureUnreadable =
    "\x95\xaa\x90\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x52\x44\x82\xc5\x82\xab\x82\xdc\x82"
    "\xb9\x82\xf1";
// "制御ファイルが作成できません": the control file cannot be created (28 bytes).
inline constexpr std::string_view kControlNotCreated =
    "\x90\xa7\x8c\xe4\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1";
// "バイナリファイルが作成できません": the image file cannot be created (32 bytes).
inline constexpr std::string_view kImageNotCreated =
    "\x83\x6f\x83\x43\x83\x69\x83\x8a\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8d\xec\x90\xac\x82"
    "\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";
// "バイナリファイルがライトできません": the image file cannot be written (34 bytes).
inline constexpr std::string_view kImageNotWritten =
    "\x83\x6f\x83\x43\x83\x69\x83\x8a\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x83\x89\x83\x43\x83"
    "\x67\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";
// "制御ファイルがライトできません": the control file cannot be written (30 bytes).
inline constexpr std::string_view kControlNotWritten =
    "\x90\xa7\x8c\xe4\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x83\x89\x83\x43\x83\x67\x82\xc5\x82"
    "\xab\x82\xdc\x82\xb9\x82\xf1";

// The ROM synthesis banner: five lines of 47 bytes, then the prompt with no line end.
inline constexpr std::string_view kRomBanner =
    "===============================================\n"
    "  I2C-ROM\x8d\x87\x90\xac                                  \n"  //   I2C-ROM合成
    "  \x8a\xee\x96{\x95\xfb\x8e\xae\x82\xc9\x91\xce\x89\x9e                               "
    "\n"  //   基本方式に対応
    "  \x83"
    "f\x83o\x83"
    "C\x83X\x82\xc9\x82\xe6\x82\xc1\x82\xc4\x82\xcd\x81"
    "A\x91\xce\x89\x9e\x82\xcc\x82\xbd\x82\xdf\x82\xc9\x89\xfc\x91\xa2\x82\xaa\x95K\x97v   "
    "\n"  //   デバイスによっては、対応のために改造が必要
    "===============================================\n"
    "  Enter key ";

}  // namespace i2c::messages
