// Helpers for the converters' tests: running a reader in-process, packing line levels into the
// samples of other tools, and checking that a refused command leaves the folder as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/readers.h"

namespace i2c::testing {

using Reader = capture::ReaderFunction;

struct Converted {
  capture::ReadSummary summary;
  std::vector<std::uint16_t> words;
};

// Runs `reader` on `input` into a capture file in `dir` and gives the words written: the one
// in-process run of a reader that the tests of the readers share.
Converted convert_with(Reader reader, const std::filesystem::path& input,
                       const capture::ReadOptions& options, const std::filesystem::path& dir,
                       const capture::ReadProgress& progress = {});

std::vector<std::uint16_t> words_of(const std::string& file_bytes);
// The two lines only (bits 0 and 1), as a conversion keeps them.
std::vector<std::uint16_t> lines_of(std::vector<std::uint16_t> words);

// Samples of `unitsize` bytes, little-endian, carrying each word's SCL in bit `scl_bit` and SDA
// in `sda_bit`, and random levels on every other bit.
std::string pack_samples(const std::vector<std::uint16_t>& words, unsigned unitsize,
                         unsigned scl_bit, unsigned sda_bit, std::uint32_t seed = 1);

// Standard output as text: Windows ends its lines with CR LF.
std::string text_of(std::string out);

// Every file in the folder (recursively) with its content.
std::vector<std::pair<std::string, std::string>> folder_content(const std::filesystem::path& dir);

// Runs i2c-capture with `args` in `dir` twice, once with no output file there and once with an
// existing `output` in place, and checks that it fails with `status` and `message` on the first
// line of standard error (our own errors are that one line), and leaves the folder as it was.
void expect_refused(const std::vector<std::string>& args, const std::filesystem::path& dir,
                    int status, const std::string& message,
                    const std::string& output = "tmp_ravu.bin");

}  // namespace i2c::testing
