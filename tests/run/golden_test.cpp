// The stored control and image files that the end-to-end tests compare with were made by the
// program itself; here they are checked against the plain reference walker, so they are evidence
// of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/decode_harness.h"
#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

TEST(GoldenFiles, AreWhatTheReferenceWalkerMakesOfTheExampleCapture) {
  const std::filesystem::path source = I2C_SOURCE_DIR;
  const std::string capture = read_file(source / "examples" / "tmp_ravu.bin");
  ASSERT_FALSE(capture.empty());
  const DecodedBytes with_rom = decode_with_reference(capture, true);
  const DecodedBytes without_rom = decode_with_reference(capture, false);
  EXPECT_EQ(read_file(source / "tests" / "golden" / "I2C_ctl.txt"), with_rom.control);
  EXPECT_EQ(read_file(source / "tests" / "golden" / "I2C_data.bin"), with_rom.image);
  // ROM synthesis changes the image only.
  EXPECT_EQ(without_rom.control, with_rom.control);
  EXPECT_EQ(without_rom.image, "");
  EXPECT_FALSE(with_rom.image.empty());
}

}  // namespace
}  // namespace i2c::testing
