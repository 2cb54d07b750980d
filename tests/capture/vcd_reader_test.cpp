// Value change dumps converted to captures, sample for sample.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "capture/reader_fixture.h"
#include "capture/readers.h"
#include "capture/text/text_input.h"

namespace i2c::testing {
namespace {

using capture::read_vcd;

class VcdReader : public ::testing::Test {
 protected:
  std::filesystem::path vcd(const std::string& text) {
    const auto file = dir_ / "capture.vcd";
    write_file(file, text);
    return file;
  }
  ConvertedLevels convert_text(const std::string& text, const capture::ReadOptions& o = options()) {
    return convert(read_vcd, vcd(text), o, dir_.path());
  }
  std::string error_for(const std::string& text, const capture::ReadOptions& o = options()) {
    return error_of(read_vcd, vcd(text), o, dir_.path());
  }
  std::string place(unsigned line) const {
    return (dir_ / "capture.vcd").string() + ": line " + std::to_string(line) + ": ";
  }

  TempDir dir_;
};

// Nested scopes, identifiers of several characters, SDA declared before SCL, the header's
// blocks skipped, and no rate given: one sample per timescale unit up to the last time stamp.
TEST_F(VcdReader, SwappedLinesInNestedScopesAtOneSamplePerUnit) {
  const auto c = convert_text(
      "$date today $end\n"
      "$version some simulator $end\n"
      "$comment an $var in a comment is no variable $end\n"
      "$timescale 1 us $end\n"
      "$scope module top $end\n"
      "$scope module i2c $end\n"
      "$var wire 1 !! SDA $end\n"
      "$var wire 1 \" SCL $end\n"
      "$upscope $end\n"
      "$upscope $end\n"
      "$enddefinitions $end\n"
      "#0\n1\"\n0!!\n"
      "#3\n0\"\n"
      "#5\n1!!\n"
      "#7\n");
  EXPECT_EQ(c.samples, "1110022");
  EXPECT_EQ(c.summary.samplerate, 1e6);
  EXPECT_EQ(c.summary.lines.scl.number, 1u);
  EXPECT_EQ(c.summary.lines.scl.name, "SCL");
  EXPECT_EQ(c.summary.lines.sda.number, 0u);
}

// All on one line, no final newline; x and z read as high (the released bus); of two values at
// one time the last counts.
TEST_F(VcdReader, SingleLineWithXAndZ) {
  const auto c = convert_text(
      "$timescale 1ns $end $var wire 1 a SCL $end $var wire 1 b SDA $end $enddefinitions $end "
      "#0 0a 0b #2 xa #4 1b 0b #5 zb 0a #6 Xa #7 Zb #8");
  EXPECT_EQ(c.samples, levels("00 11 1 2 3 3"));
}

// Values before the first time stamp (in $dumpvars or bare) and right after #0 hold from sample 0;
// a line never given a value before the first time stamp starts high; $dumpall, $comment and
// other variables among the changes are passed over.
TEST_F(VcdReader, InitialValues) {
  const std::string head =
      "$timescale 1 ns $end\n$var wire 1 c SCL $end\n$var wire 1 d SDA $end\n"
      "$var wire 1 e other $end\n$enddefinitions $end\n";
  EXPECT_EQ(convert_text(head + "$dumpvars 0c 0d 1e $end\n#2 1c\n#3\n").samples, "001");
  EXPECT_EQ(convert_text(head + "0c\n#2 1c #3").samples, "223");
  EXPECT_EQ(convert_text(head + "#0 0d 0c #1 $comment no 1c here $end 1e #2 $dumpall 1c 1d 0e "
                                "$end #4")
                .samples,
            "0033");
  EXPECT_EQ(convert_text(head + "#1 0d #3").samples, levels("31 1"));
}

// A 1-bit vector is a line; a wider one gives a line per bit, chosen as name[k] by its range
// in either direction; short values widen on the left with 0, or with x or z.
TEST_F(VcdReader, VectorsAndBitsOfThem) {
  EXPECT_EQ(convert_text("$timescale 1ns $end $var reg 1 # scl $end $var reg 1 $ sda $end "
                         "$enddefinitions $end #0 b0 # b1 $ #1 b1 # #2 B0 $ #3")
                .samples,
            "231");
  const std::string down =
      "$timescale 1ns $end $var wire 4 % bus [3:0] $end $enddefinitions $end "
      "#0 b0101 % #1 b1 % #2 bx % #3 b1100 % #4 bz0 % #5";
  EXPECT_EQ(convert_text(down, options("bus[0]", "BUS[2]")).samples, levels("3 1 3 2 2"));
  const auto c = convert_text(down, options("bus[3]", "bus[2]"));
  EXPECT_EQ(c.samples, levels("2 0 3 3 3"));
  EXPECT_EQ(c.summary.lines.scl.name, "bus[3]");
  EXPECT_EQ(c.summary.lines.scl.number, 0u);
  const std::string up =
      "$timescale 1ns $end $var wire 4 % bus[0:3] $end $enddefinitions $end "
      "#0 b0101 % #1 b0011 % #2";
  EXPECT_EQ(convert_text(up, options("bus[1]", "bus[3]")).samples, levels("3 2"));
  // One bit of a bus declared on its own, named with its index.
  EXPECT_EQ(convert_text("$timescale 1ns $end $var wire 1 ! d [5] $end $var wire 1 \" d [6] $end "
                         "$enddefinitions $end #0 0! 1\" #1 1! #2",
                         options("d[6]", "d[5]"))
                .samples,
            "13");
}

// A signal seen in several scopes is declared again with the same identifier: still one SCL.
TEST_F(VcdReader, SameSignalInSeveralScopes) {
  const auto c = convert_text(
      "$timescale 1ns $end $scope module top $end $var wire 1 ! scl $end $var wire 1 \" sda $end "
      "$scope module dut $end $var wire 1 ! scl $end $var wire 1 \" sda $end $upscope $end "
      "$upscope $end $enddefinitions $end #0 0! #1 0\" #2");
  EXPECT_EQ(c.samples, "20");
}

// With a rate, a change at t takes effect from sample round(t × rate) on, halves up; the last
// time stamp's sample is not written.
TEST_F(VcdReader, ResampledByTimescaleAndRate) {
  struct Case {
    const char* timescale;
    const char* first;  // time stamp of the change
    const char* last;   // the final time stamp
    double rate;
    std::size_t change_sample;
    std::size_t samples;
  } cases[] = {
      {"1 ns", "#1000", "#2500", 1e6, 1, 3}, {"1ns", "#1000", "#2499", 1e6, 1, 2},
      {"10 us", "#1", "#3", 1e6, 10, 30},    {"100ps", "#15", "#40", 1e9, 2, 4},
      {"1 s", "#2", "#3", 2, 4, 6},          {"100 fs", "#5", "#20", 1e12, 1, 2},
      {"1 ms", "#1", "#2", 1500, 2, 3},      {"1 ns", "#250", "#1000", 2e6, 1, 2},
      {"10 ns", "#1", "#4", 25e6, 0, 1},     {"1 ns", "#3", "#10", 1e8 / 3, 0, 0},
  };
  for (const Case& k : cases) {
    const auto c = convert_text(std::string("$timescale ") + k.timescale +
                                    " $end $var wire 1 a SCL $end $var wire 1 b SDA $end "
                                    "$enddefinitions $end #0 0a 0b " +
                                    k.first + " 1a " + k.last,
                                options(nullptr, nullptr, k.rate));
    EXPECT_EQ(c.samples, run(0, std::min(k.change_sample, k.samples)) +
                             run(1, k.samples - std::min(k.change_sample, k.samples)))
        << k.timescale << " " << k.first << " " << k.last << " at " << k.rate;
    EXPECT_EQ(c.summary.samplerate, k.rate);
  }
}

// A writer at 3 MHz with a 1 ns timescale rounds its time stamps (333, 667, 1000, ...):
// rounding them back gives each its own sample.
TEST_F(VcdReader, RoundedTimeStampsComeBackToTheirSamples) {
  std::string text =
      "$timescale 1ns $end $var wire 1 a SCL $end $var wire 1 b SDA $end $enddefinitions $end\n";
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    text += "#" + std::to_string((i * 1000 + 1) / 3) + " " + (i % 3 == 0 ? "1a" : "0a") + " " +
            (i % 2 == 0 ? "1b" : "0b") + "\n";
    expected += static_cast<char>('0' + (i % 3 == 0 ? 1 : 0) + (i % 2 == 0 ? 2 : 0));
  }
  text += "#100000\n";
  EXPECT_EQ(convert_text(text, options(nullptr, nullptr, 3e6)).samples, expected);
}

// Far more text than one piece of input: words and lines across the pieces' edges.
TEST_F(VcdReader, LongFileReadInPieces) {
  std::string text =
      "$timescale 1ns $end $var wire 1 scl_id SCL $end $var wire 1 sda_id SDA $end "
      "$enddefinitions $end\n";
  std::string expected;
  for (int i = 0; i < 400000; ++i) {
    const bool scl = i % 2 != 0;
    const bool sda = i % 7 < 3;
    text += "#" + std::to_string(2 * i) + " " + (scl ? "1" : "0") + "scl_id " + (sda ? "1" : "0") +
            "sda_id\n";
    expected += run((scl ? 1u : 0u) + (sda ? 2u : 0u), 2);
  }
  text += "#800000";
  ASSERT_GT(text.size(), 2 * capture::TextInput::kBufferBytes);
  ProgressRecord progress;
  EXPECT_EQ(convert(read_vcd, vcd(text), options(), dir_.path(), progress.callback()).samples,
            expected);
  EXPECT_GE(progress.calls(), 3u);
  EXPECT_EQ(progress.total(), text.size());
  EXPECT_EQ(progress.done(), text.size());
}

// The first piece of input ending at each place in and around a time stamp and a value
// change: before, inside or just after a word, on the space between two.
TEST_F(VcdReader, WordsAtTheEdgeOfAPiece) {
  const std::string head =
      "$timescale 1ns $end $var wire 1 a SCL $end $var wire 1 bb SDA $end $enddefinitions $end\n";
  const std::string changes = "#000000000012 0a 0bb\n#14 1a\n";
  for (std::size_t k = 0; k <= changes.size(); ++k) {
    // Spaces up to the changes, so that the piece ends k bytes into them.
    const std::string text =
        head + std::string(capture::TextInput::kBufferBytes - head.size() - k, ' ') + changes;
    EXPECT_EQ(convert_text(text).samples, run(3, 12) + run(0, 2)) << "piece ends " << k;
  }
}

// Time stamps of every length, as read eight digits at a time, with leading zeros and bad
// digits at each place, up to the largest 64-bit time.
TEST_F(VcdReader, TimeStampsOfEveryLength) {
  const std::string head =
      "$timescale 1 ns $end\n$var wire 1 a SCL $end\n$var wire 1 b SDA $end\n"
      "$enddefinitions $end\n";
  std::string text = head;
  std::string expected;
  for (unsigned digits = 1; digits <= 22; ++digits) {
    const std::string time = std::to_string(2 * digits);
    const std::string zeros(digits > time.size() ? digits - time.size() : 0, '0');
    text += "#" + zeros + time + " " + (digits % 2 == 0 ? "1a" : "0a") + "\n";
    if (digits > 1) expected += run(digits % 2 == 0 ? 2 : 3, 2);
  }
  text += "#46\n";
  expected += run(3, 2);
  EXPECT_EQ(convert_text(text).samples, run(3, 2) + expected);
  for (const char* bad : {"1234567x", "x2345678", "1234:678", "12345678x", "1234567890123456x",
                          "123456789012345678x", "18446744073709551616", "-5", "+5"}) {
    EXPECT_EQ(error_for(head + "#0 1a\n#" + bad + "\n"),
              place(6) + "\"#" + bad + "\" is not a time stamp");
  }
  EXPECT_EQ(error_for(head + "#0 1a\n#18446744073709551615\n", options(nullptr, nullptr, 1e6)),
            place(6) + "the capture would pass 2^40 samples at 1 MHz; is the sample rate right?");
}

// Identifiers up to eight bytes and longer, beside one that starts with the line's and goes on.
TEST_F(VcdReader, IdentifiersOfEveryLength) {
  const std::string letters = "abcdefghij";
  for (std::size_t size = 1; size <= letters.size(); ++size) {
    const std::string id = letters.substr(0, size);
    const std::string text = "$var wire 1 " + id + " SCL $end\n$var wire 1 " + id +
                             "k other $end\n$var wire 1 s SDA $end\n$enddefinitions $end\n"
                             "#0 0" +
                             id + " 1" + id + "k 0s\n#2 1" + id + "k\n#3 1" + id + "\n#4\n";
    EXPECT_EQ(convert_text(text).samples, "0001") << id;
  }
  EXPECT_EQ(error_for("$var wire 1 a SCL $end\n$var wire 1 b SDA $end\n$enddefinitions $end\n"
                      "#0 1a\n1\n#2\n"),
            place(5) + "the value \"1\" names no variable");
}

TEST_F(VcdReader, ErrorsNameTheLine) {
  const std::string head =
      "$timescale 1 ns $end\n$var wire 1 a SCL $end\n$var wire 1 b SDA $end\n"
      "$enddefinitions $end\n";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {head + "#0 0a\n#5 1a\n#4 0a\n#6\n",
       place(7) + "time 4 comes after time 5: time stamps must not go back"},
      {head + "#0 1a\n#5 0a\nhello\n", place(7) + "\"hello\" is neither a time stamp nor a "
                                                  "value change"},
      {head + "#0 1a\n#5x\n", place(6) + "\"#5x\" is not a time stamp"},
      {head + "#0 b10\n", place(5) + "the file ends before the vector value's identifier"},
      {head, place(4) + "the file has no time stamp: no samples to convert"},
      {head + "#0 $comment never closed\n#1\n", place(5) + "$comment has no $end"},
      {"$timescale 2 ns $end\n", place(1) + "$timescale \"2ns\" is not 1, 10 or 100 of s, ms, "
                                            "us, ns, ps or fs"},
      {"$timescale 1 ns $end\n$var wire 1 a SCL $end\n",
       place(2) + "the file ends before $enddefinitions"},
      {"$var wire x a SCL $end\n", place(1) + "$var SCL: the width \"x\" is not a number above 0"},
      {"$var wire 1 a $end\n", place(1) + "$var needs a type, a width, an identifier and a name"},
      {"#0 1a\n", place(1) + "\"#0\" before $enddefinitions, where a $ keyword belongs"},
      // Hostile headers: a range whose ends would overflow, blocks that never end.
      {"$var wire 2 a SCL [0:-9223372036854775808] $end\n",
       place(1) + "$var SCL: the range [0:-9223372036854775808] is not 2 bits wide, as declared"},
      {"$var wire 1 a SCL [9223372036854775807:-1] $end\n",
       place(1) + "$var SCL: the range [9223372036854775807:-1] is not 1 bit wide, as declared"},
      {"$timescale 1 ns\n" + std::string(100000, 'x') + " " + std::string(100000, 'y') + "\n",
       place(1) + "$timescale has more than 2 words before its $end"},
      {"$var wire 1 a SCL\n#0 1a\n#1 0a\n#2 1a\n#3\n",
       place(1) + "$var has more than 7 words before its $end"},
  };
  for (const Case& k : cases) EXPECT_EQ(error_for(k.text), k.error) << k.text;
  // A whole design's dump: variables are bounded by the memory they take, not by their count.
  std::string many = "$timescale 1 ns $end\n$scope module top $end\n";
  for (int i = 0; i < 100000; ++i) {
    many += "$var wire 1 v" + std::to_string(i) + " core_" + std::to_string(i) + "_ready $end\n";
  }
  many += "$var wire 1 c SCL $end\n$var wire 1 d SDA $end\n$upscope $end\n$enddefinitions $end\n";
  EXPECT_EQ(convert_text(many + "#0 1c 1d 0v7 #2 0d #3 1v7 #4 0c #5\n").samples, "33110");
  // A "#" in a comment after the last time stamp is text, not a time stamp.
  EXPECT_EQ(convert_text(head + "#0 1a\n#10 $comment see #99999999999 $end\n").samples.size(), 10u);
  // A rate or a time far beyond any recording.
  EXPECT_EQ(error_for(head + "#0 1a\n#5 0a\n#2000000000000\n", options(nullptr, nullptr, 1e9)),
            place(7) + "the capture would pass 2^40 samples at 1 GHz; is the sample rate right?");
}

#ifndef _WIN32
// A FIFO is read as a stream, front to back, to the samples the same text gives from a file.
TEST_F(VcdReader, FifoIsReadAsAStream) {
  const std::string text =
      "$timescale 1 ns $end\n$var wire 1 c SCL $end\n$var wire 1 d SDA $end\n"
      "$enddefinitions $end\n#0 0d 0c #1 1c #3 1d #4\n";
  const auto fifo = dir_ / "pipe.vcd";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream{fifo} << text; });
  const ConvertedLevels streamed = convert(read_vcd, fifo, options(), dir_.path());
  writer.join();
  EXPECT_EQ(streamed.samples, convert_text(text).samples);
  EXPECT_EQ(streamed.samples, "0113");
}
#endif

// Without a rate, one sample per timescale unit, up to 2^31 samples: past that the error
// suggests a rate, from the last time stamp before anything is written, else where the limit
// is passed.
TEST_F(VcdReader, TooManySamplesWithoutARate) {
  const std::string head =
      "$timescale 1 ns $end $var wire 1 a SCL $end $var wire 1 b SDA $end $enddefinitions $end\n";
  const std::string at_end = head + "#0 1a\n#2147483649 1a\n#30000000000\n";
  EXPECT_EQ(error_for(at_end),
            (dir_ / "capture.vcd").string() + ": byte " + std::to_string(at_end.rfind('#')) +
                ": the last time stamp, #30000000000, at one sample per timescale unit (1 ns) the "
                "capture would pass 2^31 samples; give a sample rate, such as --samplerate 50MHz");
  // The end of the file hides its time stamps: found as the reading passes the limit.
  EXPECT_EQ(error_for(head + "#0 1a\n#2147483649 0a\n#2147483700 $comment " +
                      std::string(100000, 'x') + " $end\n"),
            place(3) +
                "time 2147483649 at one sample per timescale unit (1 ns) the capture would "
                "pass 2^31 samples; give a sample rate, such as --samplerate 500MHz");
  EXPECT_EQ(
      convert_text(head + "#0 1a\n#2147483649 0a\n#2147483700\n", options(nullptr, nullptr, 1e3))
          .samples,
      run(3, 2147));
}

TEST_F(VcdReader, ChoosingLines) {
  const std::string text =
      "$timescale 1ns $end $var wire 1 a clock $end $var wire 1 b data $end "
      "$var wire 8 c bus [7:0] $end $var real 64 d level $end $enddefinitions $end #0 #1";
  const std::string file = (dir_ / "capture.vcd").string();
  EXPECT_EQ(error_for(text),
            file +
                ": no channel is named SCL; choose it with --scl; no channel is named "
                "SDA; choose it with --sda (channels: 0 "
                "\"clock\", 1 \"data\", 2 \"bus[7:0]\", 3 \"level\")");
  EXPECT_EQ(error_for(text, options("bus", "data")),
            file + ": --scl bus: a vector of 8 bits; choose one as bus[k]");
  EXPECT_EQ(error_for(text, options("0", "level")),
            file + ": --sda level: a real variable, not a line");
  EXPECT_EQ(error_for(text, options("bus[8]", "data")),
            file +
                ": --scl bus[8]: no such channel (channels: 0 \"clock\", 1 \"data\", 2 "
                "\"bus[7:0]\", 3 \"level\")");
  EXPECT_EQ(convert_text(text, options("Clock", "1")).summary.lines.sda.name, "data");
  EXPECT_EQ(convert_text(text, options("bus[7]", "bus[0]")).samples, "3");
}

// Long names are kept in part, yet chosen as whole ones are: by a name ending in SCL, by the whole
// name in any case (two that differ only in their middle told apart), and refused when two
// channels have it; a header of names far larger than the memory kept for declarations is read.
TEST_F(VcdReader, LongNamesChosenAsWholeOnes) {
  const std::string middle(5000, 'm');
  const std::string p = "bus_" + middle + "p" + middle + "_line";
  const std::string q = "bus_" + middle + "q" + middle + "_line";
  const std::string text = "$timescale 1ns $end $var wire 1 a " + p + " $end $var wire 1 b " + q +
                           " $end $var wire 1 c " + middle + "_SCL $end $var wire 1 d " + middle +
                           "_SDA $end $enddefinitions $end #0 0a 1b 0c 1d #1 1a #2";
  EXPECT_EQ(convert_text(text).samples, "22");
  EXPECT_EQ(convert_text(text, options(q.c_str(), p.c_str())).samples, "13");
  std::string upper_p = p;
  for (char& c : upper_p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(convert_text(text, options(upper_p.c_str(), q.c_str())).samples, "23");
  const std::string again = text.substr(0, text.find(" $enddefinitions")) + " $var wire 1 e " + p +
                            " $end $enddefinitions $end #0 #1";
  const std::string said = error_for(again, options(p.c_str(), "1"));
  EXPECT_NE(said.find(": several channels have that name"), std::string::npos) << said;

  std::string wide = "$timescale 1ns $end\n";
  for (int i = 0; i < 80; ++i) {
    wide += "$var wire 1 v" + std::to_string(i) + " " + std::string(std::size_t{1} << 20, 'n') +
            std::to_string(i) +
            (i == 7   ? "SCL"
             : i == 9 ? "SDA"
                      : "") +
            " $end\n";
  }
  EXPECT_EQ(convert_text(wide + "$enddefinitions $end\n#0\n0v7\n1v9\n#2\n").samples, "22");
}

}  // namespace
}  // namespace i2c::testing
