// Saleae Logic 2 binary exports (digital_N.bin, versions 0 and 1) converted to captures, sample
// for sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture/reader_fixture.h"
#include "capture/readers.h"

namespace i2c::testing {
namespace {

using capture::read_saleae_binary;

// Little-endian fields, as the files hold them (and as the hosts the tests run on store them).
class Bytes {
 public:
  // The argument's type alone sets how many bytes a field takes, so callers must pass the exact
  // type: an int32_t adds 4 bytes, a uint64_t or a double 8. A bare 0 where a 64-bit count belongs
  // would add 4 and shift every later field.
  template <typename T>
  Bytes& put(T value) {
    char b[sizeof value];
    std::memcpy(b, &value, sizeof value);
    bytes_.append(b, sizeof value);
    return *this;
  }
  // The marker fills bytes 0 to 7, the version starts at byte 8 and the type at byte 12, so the
  // header takes 16 bytes. The 32-bit parameters keep plain literals at 4 bytes each.
  Bytes& header(std::int32_t version, std::int32_t type = 0) {
    bytes_ += "<SALEAE>";
    return put(version).put(type);
  }
  Bytes& times(const std::vector<double>& times) {
    // The count takes 64 bits even where size_t is narrower, and an empty list still writes it, as
    // a 0 with nothing after it.
    put(std::uint64_t{times.size()});
    for (double t : times) put(t);
    return *this;
  }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

// The initial level lies at byte 16, begin at 20, end at 28, the count at 36 and the transitions
// from 44, 8 bytes each: one transition makes a file of 52 bytes.
std::string version0(std::uint32_t initial, double begin, double end,
                     const std::vector<double>& times) {
  return Bytes().header(0).put(initial).put(begin).put(end).times(times).str();
}

// A chunk holds 36 bytes before its first transition: 4 for the level, then 8 each for rate,
// begin, end and count. The first chunk starts at byte 24, so its rate is at byte 28 and its
// transitions start at byte 60.
struct Chunk {
  std::uint32_t initial;
  double rate;
  double begin;
  double end;
  std::vector<double> times;
};

std::string version1(const std::vector<Chunk>& chunks) {
  Bytes b;
  b.header(1).put(std::uint64_t{chunks.size()});
  for (const Chunk& c : chunks) b.put(c.initial).put(c.rate).put(c.begin).put(c.end).times(c.times);
  return b.str();
}

class SaleaeBinary : public ::testing::Test {
 protected:
  // Writing a name again replaces the file, which the tests use to swap one channel's contents
  // between checks.
  void file(const std::string& name, const std::string& bytes) { write_file(dir_ / name, bytes); }
  ConvertedLevels convert_in(const std::filesystem::path& input, const capture::ReadOptions& o) {
    return convert(read_saleae_binary, input, o, out_.path());
  }
  std::string error_for(const std::filesystem::path& input, const capture::ReadOptions& o,
                        tool::ExitStatus* status = nullptr) {
    return error_of(read_saleae_binary, input, o, out_.path(), status);
  }

  TempDir dir_;  // the export
  // Kept apart from dir_ so that the capture never lies in the folder that is searched for
  // channels.
  TempDir out_;  // the capture
};

// Version 0 needs the rate; the line toggles at each transition, rounded to the nearest sample
// (two within one sample leave the later level), and the capture is round((end - begin) × rate)
// samples. Files of other channels and analog ones lie beside; the lines are swapped.
TEST_F(SaleaeBinary, Version0FromTheFolderOrOneFile) {
  // A begin time other than 0 shows that samples count from begin: a transition at begin + 2e-6 s
  // falls on sample 2 at 1 MHz.
  const double begin = 10.0;
  file("digital_1.bin", version0(1, begin, begin + 8e-6, {begin + 2e-6, begin + 5e-6}));
  // At 1 MHz the transitions round to samples 1, 3, 3 and 7. The two on sample 3 cancel out, so
  // this line is high on sample 0, low on 1 to 6 and high on 7.
  file("digital_0.bin", version0(1, begin, begin + 8e-6,
                                 {begin + 1e-6, begin + 3.1e-6, begin + 3.2e-6, begin + 6.6e-6}));
  file("digital_3.bin", version0(0, begin, begin + 8e-6, {}));
  file("analog_0.bin", Bytes().header(0, 1).str());
  for (const auto& input : {dir_.path(), dir_ / "digital_1.bin", dir_ / "digital_0.bin"}) {
    const auto c = convert_in(input, options("1", "0", 1e6));
    // Each digit is SCL plus twice SDA. SCL is low on samples 2 to 4 and SDA on 1 to 6, which
    // gives 3, 1, 0, 0, 0, 1, 1, 3.
    EXPECT_EQ(c.samples, levels("3 1 000 11 3")) << input;
    EXPECT_EQ(c.summary.samplerate, 1e6);
    EXPECT_EQ(c.summary.lines.scl.number, 1u);
    EXPECT_EQ(c.summary.lines.scl.name, "digital_1.bin");
    EXPECT_EQ(c.summary.lines.sda.number, 0u);
  }
  tool::ExitStatus status = tool::ExitStatus::Ok;
  EXPECT_EQ(error_for(dir_.path(), options("1", "0"), &status),
            dir_.path().string() +
                ": version 0 Saleae binary files give no sample rate; give it with --samplerate");
  EXPECT_EQ(status, tool::ExitStatus::BadUsage);
  // Version 1 gives a rate, and one of 0 is the file's fault.
  file("digital_3.bin", version1({{0, 0, begin, begin + 8e-6, {}}}));
  EXPECT_EQ(error_for(dir_ / "digital_3.bin", options("3", "0"), &status),
            (dir_ / "digital_3.bin").string() +
                ": byte 28: the sample rate of the first chunk is 0; give the rate with "
                "--samplerate");
  EXPECT_EQ(status, tool::ExitStatus::BadInput);
  // Channel 3 goes back to a readable version 0 file, and the list below must then show it though
  // neither line uses it; the analog file is not listed.
  file("digital_3.bin", version0(0, begin, begin + 8e-6, {}));
  // The files have no names to guess the lines from.
  EXPECT_EQ(
      error_for(dir_.path(), options(nullptr, nullptr, 1e6)),
      dir_.path().string() +
          ": no channel is named SCL; choose it with --scl; no channel is named SDA; choose it "
          "with --sda (channels: 0 \"digital_0.bin\", 1 "
          "\"digital_1.bin\", 3 \"digital_3.bin\")");
}

// Copied from a FAT stick the names are in capitals: read as they are in lower case. Two files of
// one channel are refused.
TEST_F(SaleaeBinary, NamesInCapitalsAreReadAndTwoOfOneChannelRefused) {
  const double begin = 10.0;
  file("DIGITAL_1.BIN", version0(1, begin, begin + 8e-6, {begin + 2e-6, begin + 5e-6}));
  file("Digital_0.bin", version0(1, begin, begin + 8e-6,
                                 {begin + 1e-6, begin + 3.1e-6, begin + 3.2e-6, begin + 6.6e-6}));
  for (const auto& input : {dir_.path(), dir_ / "DIGITAL_1.BIN"}) {
    const auto c = convert_in(input, options("1", "0", 1e6));
    EXPECT_EQ(c.samples, levels("3 1 000 11 3")) << input;
    EXPECT_EQ(c.summary.lines.scl.name, "DIGITAL_1.BIN");
  }
  file("digital_1.bin", version0(1, begin, begin + 8e-6, {}));
  // Where the file system ignores case, the write above replaced DIGITAL_1.BIN itself and there is
  // no second file to refuse, so the check runs only if the two names are different files.
  if (std::filesystem::exists(dir_ / "DIGITAL_1.BIN") &&
      !std::filesystem::equivalent(dir_ / "digital_1.bin", dir_ / "DIGITAL_1.BIN")) {
    EXPECT_NE(error_for(dir_.path(), options("1", "0", 1e6)).find(": holds two files of channel 1"),
              std::string::npos);
  }
}

// Version 1 gives the rate in its chunks; between two chunks a line keeps the level it ended
// with, and a chunk may start at another level.
TEST_F(SaleaeBinary, Version1ChunksGiveTheRate) {
  // At 1 MHz this line is 0 on sample 0, 1 on 1 and 2, and 0 from 3. Samples 4 and 5 lie between
  // the chunks and stay 0; the second chunk starts at 1 on sample 6 and falls on 8.
  file("digital_4.bin", version1({{0, 1e6, 0, 4e-6, {1e-6, 3e-6}}, {1, 1e6, 6e-6, 10e-6, {8e-6}}}));
  file("digital_7.bin", version1({{1, 1e6, 0, 10e-6, {5e-6}}}));
  ProgressRecord progress;
  const auto c = convert(read_saleae_binary, dir_ / "digital_7.bin", options("4", "7"), out_.path(),
                         progress.callback());
  EXPECT_EQ(c.samples, levels("2 33 22 0 11 00"));
  EXPECT_EQ(c.summary.samplerate, 1e6);
  // Only digital_7.bin was named, yet the total counts both files, since the other line is read
  // from the file beside it.
  EXPECT_EQ(progress.total(), std::filesystem::file_size(dir_ / "digital_4.bin") +
                                  std::filesystem::file_size(dir_ / "digital_7.bin"));
  EXPECT_EQ(progress.done(), progress.total());
  // A rate given by the caller wins over the 1 MHz in the chunks, so each sample appears twice.
  EXPECT_EQ(convert_in(dir_.path(), options("4", "7", 2e6)).samples,
            levels("22 3333 2222 00 1111 0000"));
  // A version 0 file beside a version 1 one: the rate comes from the latter.
  file("digital_7.bin", version0(1, 0, 10e-6, {5e-6}));
  EXPECT_EQ(convert_in(dir_.path(), options("4", "7")).samples, levels("2 33 22 0 11 00"));
}

TEST_F(SaleaeBinary, ErrorsNameTheFileAndTheByte) {
  // These 52 bytes are the base for the damaged files: cut at 12 they end inside the 16-byte
  // header, cut at 40 inside the transition count, and three extra bytes are reported at byte 52.
  const std::string good = version0(1, 0, 1e-5, {1e-6});
  // Two transitions make this 76 bytes, so a header that claims two chunks runs out at byte 76,
  // where the second should start. The cases that would pass 2^40 samples end at 2e6 s: at 1 MHz
  // that is 2e12 samples, against about 1.1e12.
  const std::string one_chunk = version1({{1, 1e6, 0, 1e-5, {1e-6, 2e-6}}});
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"<SALEAF>" + good.substr(8),
       "byte 0: does not start with \"<SALEAE>\": not a Saleae binary export"},
      {good.substr(0, 12), "byte 12: the file ends inside its header"},
      {Bytes().header(2).str() + good.substr(16), "byte 8: version 2; versions 0 and 1 are read"},
      {Bytes().header(0, 1).str() + good.substr(16),
       "byte 12: of type 1 (analog), not 0: not a digital channel"},
      {good.substr(0, 40), "byte 40: the file ends inside its header"},
      {version0(1, 0, 1e-5, {1e-6, 2e-6, 3e-6}).substr(0, 60),
       "byte 60: the file ends early: its header gives 3 transitions"},
      {good + "abc", "byte 52: more bytes after the last transition"},
      {version0(1, 0, 1e-5, {2e-6, 1e-6}),
       "byte 52: the transition time 1e-06 s comes before the one before it"},
      {version0(1, 1e-6, 1e-5, {5e-7}),
       "byte 44: the transition time 5e-07 s comes before the begin time 1e-06 s"},
      {version0(1, 0, 1e-5, {2e-6, 2e-5}),
       "byte 52: the transition time 2e-05 s comes after the end time 1e-05 s"},
      {version1({{1, 1e6, 0, 1e-5, {2e-5}}}),
       "byte 60: the transition time 2e-05 s comes after the end time 1e-05 s"},
      {version1({{1, 1e6, 0, 1e-5, {}}, {1, 1e6, 2e-5, 3e-5, {1.5e-5}}}),
       "byte 96: the transition time 1.5e-05 s comes before the begin time 2e-05 s"},
      {version0(1, 1e-5, 0, {}), "byte 20: the capture's begin and end times are not in order"},
      {version0(1, 0, 2e6, {}),
       "byte 28: the capture would pass 2^40 samples at 1 MHz; is the sample rate right?"},
      {version1({{1, 1e6, 0, 1e-5, {}}, {1, 1e6, 1, 2e6, {}}}),
       "byte 80: the capture would pass 2^40 samples at 1 MHz; is the sample rate right?"},
      {Bytes().header(1).put(std::uint64_t{0}).str(), "byte 16: the file holds no chunk"},
      {Bytes().header(1).put(std::uint64_t{2}).str() + one_chunk.substr(24),
       "byte 76: the file ends inside a chunk's header"},
      {one_chunk.substr(0, 70),
       "byte 70: the file ends early: the chunk at byte 24 gives 2 transitions"},
      {version1({{1, 1e6, 0, 1e-5, {}}, {1, 1e6, -1.0, 1e-5, {}}}),
       "byte 60: the chunk's begin and end times are not in order"},
  };
  // The input named is the good file while the damaged one is its neighbour, so the error must
  // name the file at fault and not the one the caller gave.
  for (const Case& k : cases) {
    file("digital_0.bin", good);
    file("digital_1.bin", k.bytes);
    EXPECT_EQ(error_for(dir_ / "digital_0.bin", options("1", "0", 1e6)),
              (dir_ / "digital_1.bin").string() + ": " + k.error);
  }

  // The contents are good, so the name alone causes the refusal: without a channel number in it
  // the second line cannot be located.
  const auto other = dir_ / "capture.bin";
  write_file(other, good);
  EXPECT_EQ(error_for(other, options("1", "0", 1e6)),
            other.string() +
                ": is not named digital_N.bin, so the other line's file cannot be found beside it; "
                "give the folder of the export");
  EXPECT_EQ(error_for(out_.path(), options("1", "0", 1e6)),
            out_.path().string() + ": holds no Saleae digital_N.bin file");
  // This name has the right form, so the failure is that of opening a file that does not exist.
  EXPECT_EQ(error_for(dir_ / "digital_9.bin", options("1", "0", 1e6)),
            (dir_ / "digital_9.bin").string() + ": cannot open: no such file or folder");
}

}  // namespace
}  // namespace i2c::testing
