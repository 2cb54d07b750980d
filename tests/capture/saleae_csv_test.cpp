// Saleae Logic 2 CSV exports converted to captures, sample for sample.
#include <gtest/gtest.h>

#include <string>

#include "capture/reader_fixture.h"
#include "capture/readers.h"
#include "capture/text/text_input.h"

namespace i2c::testing {
namespace {

using capture::read_saleae_csv;

class SaleaeCsv : public ::testing::Test {
 protected:
  std::filesystem::path csv(const std::string& text) {
    const auto file = dir_ / "export.csv";
    write_file(file, text);
    return file;
  }
  ConvertedLevels convert_text(const std::string& text, double rate = 1e6,
                               const char* scl = nullptr, const char* sda = nullptr) {
    return convert(read_saleae_csv, csv(text), options(scl, sda, rate), dir_.path());
  }
  std::string error_for(const std::string& text, double rate = 1e6,
                        tool::ExitStatus* status = nullptr) {
    return error_of(read_saleae_csv, csv(text), options(nullptr, nullptr, rate), dir_.path(),
                    status);
  }
  std::string place(unsigned line) const {
    return (dir_ / "export.csv").string() + ": line " + std::to_string(line) + ": ";
  }

  TempDir dir_;
};

// Negative times (the first row is sample 0), CR LF line ends, SDA before SCL, an X cell read
// as high, a tie rounded up, and a final row of X marking the end: its sample is not written.
TEST_F(SaleaeCsv, NegativeTimesCrLfAndAFinalRowOfX) {
  const auto c =
      convert_text(with_crlf("Time [s],SDA,SCL\n"
                             "-0.000002000,1,1\n"
                             "-0.000001000,1,0\n"
                             "0.000000000,0,X\n"
                             "0.000002500,0,0\n"
                             "0.000004000,X,X\n"));
  EXPECT_EQ(c.samples, levels("3 2 111 0"));
  EXPECT_EQ(c.summary.samplerate, 1e6);
  EXPECT_EQ(c.summary.lines.scl.number, 1u);
  EXPECT_EQ(c.summary.lines.sda.number, 0u);
  EXPECT_EQ(c.summary.lines.sda.name, "SDA");
}

// LF line ends, a last row of levels (its sample is the last one written), an X row amid the
// others, other channels beside the lines, quoted names, and no final line end.
TEST_F(SaleaeCsv, LastRowIsTheLastSample) {
  const std::string text =
      "Time [s],\"I2C_SCL\",Channel 1,\"I2C_SDA\"\n"
      "0.5,0,1,0\n"
      "0.500002,X,X,X\n"
      "0.500003,1,0,0\n"
      "0.500005,1,1,1";
  EXPECT_EQ(convert_text(text).samples, levels("00 3 11 3"));
  EXPECT_EQ(convert_text(text + "\n").samples, levels("00 3 11 3"));
  EXPECT_EQ(convert_text(text, 2e6, "1", "0").samples, levels("1111 33 2222 3"));
  // Times in other forms: an exponent, fewer digits, a sign.
  EXPECT_EQ(convert_text("Time [s],SCL,SDA\n-1.5e-06,0,1\n+5e-7,1,1\n1e-6,0,0\n").samples,
            levels("22 3 0"));
}

// Lines ended by LF, CR LF, a CR alone (old Mac exports) or a mix give the same samples and the
// same lines in messages, through the quick loops and through the full parser alone.
TEST_F(SaleaeCsv, EveryKindOfLineEnd) {
  const std::string rows =
      "Time [s],SCL,SDA\n"
      "0.000000000,1,1\n"
      "\n"
      "0.000001000,1,0\n"
      "0.000003000,0,0\n"
      "0.000004000,1,X\n";
  const std::string mixed =
      "Time [s],SCL,SDA\r0.000000000,1,1\r\n\r0.000001000,1,0\n0.000003000,0,0\r\n"
      "0.000004000,1,X\r";
  for (const bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick loops" : "full parser");
    capture::ReadOptions o = options(nullptr, nullptr, 1e6);
    o.pieces.quick = quick;
    for (const std::string& text : {rows, with_crlf(rows), with_cr(rows), mixed}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(convert(read_saleae_csv, csv(text), o, dir_.path()).samples, levels("3 11 0 3"));
      EXPECT_EQ(
          error_of(read_saleae_csv, csv(text + "0.000005000,1,2\n0.000006000,1,1"), o, dir_.path()),
          place(7) + "the cell \"2\" in column 3 is not 0, 1 or X");
    }
  }
}

// Longer than one piece of input: lines across the pieces' edges.
TEST_F(SaleaeCsv, LongFileReadInPieces) {
  std::string text = "Time [s],SCL,SDA\r\n";
  std::string expected;
  for (int i = 0; i < 400000; ++i) {
    const bool scl = i % 2 != 0;
    const bool sda = i % 5 < 2;
    text += std::to_string(i * 3) + "e-6," + (scl ? "1" : "0") + "," + (sda ? "1" : "0") + "\r\n";
    expected += run((scl ? 1u : 0u) + (sda ? 2u : 0u), 3);
  }
  expected.resize(expected.size() - 2);  // the last row is one sample
  ASSERT_GT(text.size(), capture::TextInput::kBufferBytes);
  EXPECT_EQ(convert_text(text).samples, expected);
}

// The first piece of input ending at each place in a row, its CR LF split between two pieces,
// or its line ended by a CR alone, which the piece's end may follow.
TEST_F(SaleaeCsv, RowsAtTheEdgeOfAPiece) {
  for (const std::string end : {"\r\n", "\r"}) {
    const std::string head = "Time [s],SCL,SDA" + end;
    const std::string first = ".000000000,1,1" + end;
    const std::string row = "0.000002000,0,1" + end;
    for (std::size_t k = 0; k <= row.size(); ++k) {
      // A first time of many leading zeros, so that the piece ends k bytes into the row.
      const std::size_t zeros = capture::TextInput::kBufferBytes - head.size() - first.size() - k;
      const std::string text =
          head + std::string(zeros, '0') + first + row + "0.000003,1,0" + end + "0.000004,1,1";
      EXPECT_EQ(convert_text(text).samples, levels("33 2 1 3")) << "piece ends " << k;
    }
  }
}

// Times as Logic 2 writes them and in every other form a time takes give the same samples;
// the forms differ in digits and decimals around the eight read at once.
TEST_F(SaleaeCsv, TimesInEveryForm) {
  const struct {
    const char* rows;
    const char* samples;
  } cases[] = {
      {"-0.000001000,1,1\n0.000001000,0,0\n", "33 0"},
      {"-0.00000100,1,1\n0.00000100,0,0\n", "33 0"},               // eight decimals
      {"-0.0000010,1,1\n0.0000010,0,0\n", "33 0"},                 // fewer
      {"-0.0000010000000000,1,1\n1.0e-6,0,0\n", "33 0"},           // sixteen; an exponent
      {"0000000.00000100,1,1\n0000000.00000300,0,X\n", "33 2"},    // fifteen digits
      {"00000000.00000100,1,1\n00000000.00000300,0,X\n", "33 2"},  // sixteen
      {"0000000000.00000100,1,1\n.000003,0,X\n", "33 2"},          // eighteen digits; no whole part
      {"00000000000.00000100,1,1\n3e-6,0,X\n", "33 2"},            // nineteen
      {"000000000000.00000100,1,1\n3.e-6,0,X\n", "33 2"},          // twenty
      {"000000000000000000001.5,1,1\n+1.5000020,X,0\n", "33 1"},
      {"1.,1,1\n1.000002,0,X\n", "33 2"},
      {"0.00000100,X,X\n0.00000200,1,1\n0.00000300,X,X\n", "3 3"},  // a last row of X
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert_text(std::string("Time [s],SCL,SDA\n") + c.rows).samples, levels(c.samples))
        << c.rows;
  }
}

TEST_F(SaleaeCsv, ErrorsNameTheLine) {
  const std::string head = "Time [s],SCL,SDA\n0.0,1,1\n";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {head + "0.1,1\n", place(3) + "a row of 2 fields, where the header has 3"},
      {head + "0.1,1,0\r\n0.2,1,0,1\r\n", place(4) + "a row of 4 fields, where the header has 3"},
      {head + "0.1,1,2\n", place(3) + "the cell \"2\" in column 3 is not 0, 1 or X"},
      {head + "0.1,1, 0\n", place(3) + "the cell \" 0\" in column 3 is not 0, 1 or X"},
      {head + "0.1s,1,0\n", place(3) + "\"0.1s\" is not a time"},
      {head + ",1,0\n", place(3) + "\"\" is not a time"},
      {head + "0.2,1,0\n0.1,0,0\n", place(4) + "the time goes back from the row before"},
      {head + "0.2,1,0\n\n\n0.1,0,0\n", place(6) + "the time goes back from the row before"},
      {head + "-0.1,1,0\n", place(3) + "the time comes before the first row's time"},
      {"Time [s],SCL,SDA\n", place(1) + "the file has no rows below its header"},
      {"", place(1) + "the file is empty, where a header \"Time [s],...\" belongs"},
      {"Time,SCL,SDA\n0,1,1\n", place(1) + "the header starts with \"Time\", not \"Time [s]\": not "
                                           "a Saleae Logic 2 CSV export of digital channels"},
      {"Time [s]\n0\n", place(1) + "the header names no channel after \"Time [s]\""},
      {head + "1e7,1,1\n",
       place(3) + "the capture would pass 2^40 samples at 1 MHz; is the sample rate right?"},
  };
  for (const Case& k : cases) EXPECT_EQ(error_for(k.text), k.error) << k.text;
  // Memory stays bounded: a line is never held beyond one piece of input.
  EXPECT_EQ(error_for(head + "0.1,1," + std::string(capture::TextInput::kBufferBytes, '1') + "\n"),
            place(3) + "a word or line longer than 4 MiB");

  // The file gives no rate: a usage error.
  tool::ExitStatus status = tool::ExitStatus::Ok;
  EXPECT_EQ(error_for(head, 0, &status),
            (dir_ / "export.csv").string() +
                ": a Saleae CSV export gives no sample rate; give it with --samplerate");
  EXPECT_EQ(status, tool::ExitStatus::BadUsage);
  // Channels by their column after the time; the list when none is SCL.
  EXPECT_EQ(
      error_for("Time [s],Channel 0,Channel 1\n0,1,1\n"),
      (dir_ / "export.csv").string() +
          ": no channel is named SCL; choose it with --scl; no channel is named SDA; choose it "
          "with --sda (channels: 0 \"Channel 0\", 1 "
          "\"Channel 1\")");
  EXPECT_EQ(convert_text("Time [s],Channel 0,Channel 1\n0,1,0\n", 1e6, "channel 1", "0").samples,
            "2");
  // A wide header: bounded, and the list cut to the first channels and a count.
  std::string wide = "Time [s]";
  for (int i = 0; i < 100; ++i) wide += "," + std::string(i == 1 ? 50 : 1, 'c');
  EXPECT_EQ(
      error_for(wide + "\n0" + std::string(100, ',') + "\n"),
      (dir_ / "export.csv").string() +
          ": no channel is named SCL; choose it with --scl; no channel is named SDA; choose it "
          "with --sda (channels: 0 \"c\", 1 \"" +
          std::string(40, 'c') +
          "...\", 2 \"c\", 3 \"c\", 4 \"c\", 5 \"c\", 6 \"c\", 7 \"c\", 8 \"c\", 9 \"c\", 10 "
          "\"c\", 11 \"c\", 12 \"c\", 13 \"c\", 14 \"c\", 15 \"c\", and 84 more)");
  std::string widest = "Time [s]";
  for (int i = 0; i <= 16384; ++i) widest += ",c";
  EXPECT_EQ(error_for(widest + "\n"), place(1) + "the header names more than 16384 channels");
}

}  // namespace
}  // namespace i2c::testing
