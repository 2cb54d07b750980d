// VCDs and CSVs read on several threads, cut into pieces of every size: the same samples, or the
// same error at the same line, as one thread reading alone gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/reader_fixture.h"
#include "capture/readers.h"
#include "cores/thread_policy.h"

namespace i2c::testing {
namespace {

// Reads small texts many times over, each cut into pieces of a given size and shared among
// threads, and checks that every cut gives the same result as one thread alone. Two generators
// build repeatable VCD and CSV bodies, and a table joins them to headers, odd line ends, comments
// and deliberate errors. The fixture turns a read into one string, samples or error message, so a
// test is a string comparison. A count of parallel runs, taken before and after, shows that the
// threads did take part.
struct TextCase {
  const char* name;
  Reader reader;
  std::string text;
  // Zero gives no rate, so a VCD is read at one sample per timescale unit; the CSV cases set 1e9,
  // one sample per nanosecond.
  double samplerate = 0;
};

// Changes on a busy bus, with a stray variable among them: the bytes of `count` time steps.
std::string vcd_steps(std::uint64_t from, int count, std::uint32_t seed,
                      const char* between = "\n") {
  std::string body;
  for (int i = 0; i < count; ++i) {
    // Unsigned 32-bit arithmetic wraps, so a seed gives the same text on every run. Multiplier and
    // increment are both odd, so bit 0 flips at each step and SCL changes every time.
    seed = seed * 1103515245u + 12345u;
    // The top two bits add 0 to 3 to a stride of 3: from 0, step 1 falls on 3 to 6 and step 2 on 6
    // to 9. Times may repeat but never go back within a call.
    body += "#" + std::to_string(from + 3 * static_cast<std::uint64_t>(i) + (seed >> 30)) + between;
    body += (seed & 1u) != 0 ? "1!" : "0!";
    if ((seed & 6u) != 0) body += std::string(" ") + ((seed & 8u) != 0 ? "1\"" : "z\"");
    if ((seed & 48u) == 16u) body += " 1#";
    body += between;
  }
  return body;
}

std::string csv_rows(int count, std::uint32_t seed, int decimals = 9) {
  std::string body;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::string digits = std::to_string(1000u + 7u * static_cast<unsigned>(i) + (seed >> 30));
    // Pads with zeros to one digit more than the decimals, so that a digit is left before the
    // point: 1007 becomes 0000001007, then 0.000001007. The min keeps the unsigned subtraction
    // from wrapping when the number is already longer. Rows lie at least 4 units apart, and each
    // call starts again near 1000.
    digits = std::string(
                 static_cast<std::size_t>(decimals) + 1 -
                     std::min<std::size_t>(digits.size(), static_cast<std::size_t>(decimals) + 1),
                 '0') +
             digits;
    body += digits.substr(0, digits.size() - static_cast<std::size_t>(decimals)) + "." +
            digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    body += (seed & 1u) != 0 ? ",1" : ",0";
    body += (seed & 2u) != 0 ? ",1" : ",X";
    body += ",0\n";
  }
  return body;
}

// The variable "other" has # as its identifier, the character that also starts a time stamp, so a
// cut just before it is a hard one.
const std::string kVcdHead =
    "$timescale 1ns $end\n$scope module top $end\n$var wire 1 ! SCL $end\n"
    "$var wire 1 \" SDA $end\n$var wire 1 # other $end\n$var wire 4 % bus [3:0] $end\n"
    "$upscope $end\n$enddefinitions $end\n";
const std::string kCsvHead = "Time [s],SCL,SDA,other\n";

std::vector<TextCase> cases() {
  using capture::read_saleae_csv;
  using capture::read_vcd;
  std::vector<TextCase> c;
  c.push_back({"vcd plain", read_vcd, kVcdHead + "$dumpvars 1! 1\" $end\n" + vcd_steps(0, 60, 1)});
  // At 0.33 samples per nanosecond several time stamps share a sample: 5 and 6 give 1.65 and 1.98,
  // both rounded to sample 2.
  c.push_back({"vcd resampled", read_vcd, kVcdHead + vcd_steps(5, 60, 2), 3.3e8});
  c.push_back({"vcd one line, spaces and tabs", read_vcd,
               kVcdHead + vcd_steps(0, 30, 3, " \t ") + "\n\n" + vcd_steps(200, 20, 4, "  ")});
  c.push_back(
      {"vcd crlf and no end of line", read_vcd, kVcdHead + vcd_steps(0, 40, 5, "\r\n") + "#500"});
  // The comments hold words that look like time stamps and changes, one at a line start. The word
  // of 300 letters is longer than every piece size tried but 1000, so some pieces lie wholly
  // inside it.
  c.push_back({"vcd comments across lines", read_vcd,
               kVcdHead + vcd_steps(0, 20, 6) + "$comment #1 0! 1!\n\n still #2\n$end\n" +
                   vcd_steps(100, 20, 7) + "$comment\n" + std::string(300, 'c') + "\n$end " +
                   vcd_steps(300, 20, 8)});
  // A value and its identifier stand on different lines, and the lone # after r1.5 is an
  // identifier, not a time stamp.
  c.push_back({"vcd vectors, identifier on the next line", read_vcd,
               kVcdHead + vcd_steps(0, 20, 9) + "b1010\n%\n#80 b1 %\nr1.5\n#\n" +
                   vcd_steps(90, 30, 10) + "$dumpoff 0! $end\n$dumpon\n1!\n$end\n" +
                   vcd_steps(300, 10, 11)});
  c.push_back({"vcd long identifiers, changes after the last time", read_vcd,
               kVcdHead + vcd_steps(0, 30, 12) + "1verylongidentifier\n0! 1\"\n"});
  c.push_back({"vcd quiet stretches", read_vcd,
               kVcdHead + vcd_steps(0, 10, 22) + "#100\n0!\n#117\n1!\n#5000\n" +
                   vcd_steps(5001, 10, 23) + "#9000\n#9017\n0\"\n" + vcd_steps(9100, 10, 24)});
  // The last of the 30 steps is at 87 or later, so #20 goes back, and the steps from 400 on go
  // forward again.
  c.push_back({"vcd time goes back", read_vcd,
               kVcdHead + vcd_steps(0, 30, 13) + "#20\n1!\n" + vcd_steps(400, 10, 14)});
  c.push_back({"vcd time goes back at a line start", read_vcd,
               kVcdHead + vcd_steps(1000, 30, 15) + vcd_steps(0, 10, 16)});
  c.push_back({"vcd bad word", read_vcd,
               kVcdHead + vcd_steps(0, 30, 17) + "?? 1!\n" + vcd_steps(400, 5, 18)});
  // The steps after the open comment belong to it, though a piece cut from them alone looks like
  // ordinary changes.
  c.push_back({"vcd unfinished block", read_vcd,
               kVcdHead + vcd_steps(0, 30, 19) + "$comment never ends\n" + vcd_steps(400, 5, 20)});
  // With no rate, 3000000000 units pass the limit of 2^31 samples, 2147483648.
  c.push_back(
      {"vcd past the unit limit", read_vcd, kVcdHead + vcd_steps(0, 30, 21) + "#3000000000\n1!\n"});
  c.push_back({"vcd no time stamp", read_vcd, kVcdHead + "1!\n0\"\n\n1!\n0!\n1!\n0!\n"});
  c.push_back({"csv plain", read_saleae_csv, kCsvHead + csv_rows(60, 30), 1e9});
  c.push_back({"csv crlf, empty lines, X at the end", read_saleae_csv,
               kCsvHead + "0.000000000,1,1,0\r\n\n" + csv_rows(30, 31) + "\r\n\n" +
                   csv_rows(20, 32) + "0.000999999,X,X,X\n",
               1e9});
  c.push_back({"csv cr alone, empty lines, a cr lf amid", read_saleae_csv,
               with_cr(kCsvHead + csv_rows(30, 39) + "\n" + csv_rows(20, 40)) + "\r\n" +
                   with_cr(csv_rows(20, 41)),
               1e9});
  c.push_back({"csv cr alone, bad cell", read_saleae_csv,
               with_cr(kCsvHead + csv_rows(30, 42) + "0.000009000,1,2,0\n" + csv_rows(10, 43)),
               1e9});
  c.push_back({"csv times of other decimals", read_saleae_csv,
               kCsvHead + csv_rows(20, 33) + "0.0000012,1,0,1\n1.5e-06,0,0,0\n" + csv_rows(30, 34),
               1e9});
  c.push_back({"csv time goes back", read_saleae_csv,
               kCsvHead + csv_rows(30, 35) + "0.000000500,1,1,1\n" + csv_rows(10, 36), 1e9});
  c.push_back(
      {"csv bad cell, no end of line", read_saleae_csv,
       kCsvHead + csv_rows(30, 37) + "0.000009000,1,2,0\n" + csv_rows(10, 38) + "0.000009999,1,0,0",
       1e9});
  return c;
}

class TextPieces : public ::testing::Test {
 protected:
  // The samples, or the error, of reading `c` with these pieces.
  std::string outcome(const TextCase& c, const capture::TextPieceOptions& pieces) {
    // Every read uses the same path, because error messages contain it and must compare equal.
    const auto file = dir_ / "capture.txt";
    write_file(file, c.text);
    capture::ReadOptions o = options("SCL", "SDA", c.samplerate);
    o.pieces = pieces;
    try {
      return convert(c.reader, file, o, dir_.path()).samples;
    } catch (const std::exception& e) {
      // Samples are written as digits, so the prefix keeps an error from being taken for samples.
      return std::string("error ") + e.what();
    }
  }

  TempDir dir_;
};

TEST_F(TextPieces, EveryCutGivesWhatOneThreadGives) {
  capture::TextPieceOptions alone;
  // No file reaches the largest 64-bit size, so this read is never split and serves as the
  // reference.
  alone.least_bytes = ~std::uint64_t{0};
  const std::uint64_t runs = cores::parallel_runs();
  std::uint64_t reads = 0;
  for (const TextCase& c : cases()) {
    const std::string expected = outcome(c, alone);
    // Two empty results would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty()) << c.name;
    std::vector<std::size_t> sizes;
    for (std::size_t size = 1; size <= 48; ++size) sizes.push_back(size);
    for (const std::size_t size :
         {std::size_t{61}, std::size_t{64}, std::size_t{100}, std::size_t{257}, std::size_t{1000}})
      sizes.push_back(size);
    for (const std::size_t size : sizes) {
      for (const std::size_t reach : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 16}) {
        capture::TextPieceOptions pieces;
        // Even sizes run with three threads and odd ones with two, so both counts are tried
        // without doubling the reads.
        pieces.threads = size % 2 == 0 ? 3 : 2;
        pieces.piece_bytes = size;
        pieces.reach = reach;
        pieces.least_bytes = 1;
        EXPECT_EQ(outcome(c, pieces), expected)
            << c.name << ": pieces of " << size << " bytes, reach " << reach;
      }
    }
    // 53 sizes with three reaches make 159 reads for each case; the single-threaded reference is
    // not counted.
    reads += 3 * sizes.size();
  }
  // Most cuts hand the reader the workers' scans (all but those of inputs it refuses early).
  EXPECT_GT(cores::parallel_runs() - runs, reads / 2) << "the workers' scans go unused";
}

// Lines ended by a CR alone are cut into pieces as those ended by LF: the workers' scans are
// used, and give the samples of the same rows with LF.
TEST_F(TextPieces, LinesEndedByACrAloneAreCutAtThem) {
  // Each row takes 18 bytes, so the text is about 72000 bytes, some 72 pieces. As 18 does not
  // divide 1000, the cuts fall at different places in a row.
  const std::string text = kCsvHead + csv_rows(4000, 44);
  capture::TextPieceOptions pieces;
  pieces.threads = 3;
  pieces.piece_bytes = 1000;
  pieces.least_bytes = 1;
  const std::string expected = outcome({"lf", capture::read_saleae_csv, text, 1e9}, pieces);
  // The reference is itself read in pieces here; without this check the same error from all three
  // texts would pass.
  ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
  for (const std::string& ended : {with_cr(text), with_crlf(text)}) {
    // Counted anew for each text, so that one kind of line end cannot hide that the other went
    // unsplit.
    const std::uint64_t runs = cores::parallel_runs();
    EXPECT_EQ(outcome({"cr", capture::read_saleae_csv, ended, 1e9}, pieces), expected);
    EXPECT_GT(cores::parallel_runs(), runs) << "the workers' scans go unused";
  }
}

// A piece whose samples pass what a worker holds (a dense bus at a high rate): the worker stops
// there and the reader reads on alone.
TEST_F(TextPieces, PiecesOfManySamples) {
  std::string text = kVcdHead;
  // Each line moves time on by 15 units, and with no rate that is 15 samples for about 16 bytes of
  // text, some 12 million samples in all.
  for (int i = 0; i < 800000; ++i) {
    text += "#" + std::to_string(15 * i) + (i % 2 != 0 ? " 1!" : " 0!") +
            (i % 3 != 0 ? " 1\"\n" : " 0\"\n");
  }
  capture::TextPieceOptions alone;
  alone.least_bytes = ~std::uint64_t{0};
  capture::TextPieceOptions pieces;
  // Only the thread count is set: piece size and least size keep their defaults, so the text must
  // be long enough to be split by them.
  pieces.threads = 3;
  const TextCase c{"dense", capture::read_vcd, text};
  EXPECT_EQ(outcome(c, pieces), outcome(c, alone));
}

}  // namespace
}  // namespace i2c::testing
