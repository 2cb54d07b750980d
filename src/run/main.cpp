// i2c-decode: decodes the I2C capture "tmp_ravu.bin" in the current directory into the control
// file "I2C_ctl.txt" and, built with ROM synthesis on, the image file "I2C_data.bin".
#include <cstdio>

#include "platform/key_wait.h"
#include "platform/process_start.h"
#include "platform/terminal.h"
#include "run/run.h"

#ifndef I2C_ROM_SYNTHESIS
#define I2C_ROM_SYNTHESIS 0
#endif

int main() {
  // Before any file is opened: none may take the place of a standard stream.
  i2c::platform::open_missing_standard_streams();
  i2c::platform::make_failed_writes_return_errors();
  i2c::RunSettings settings;
  settings.rom_synthesis = I2C_ROM_SYNTHESIS != 0;
  settings.console = stdout;
  settings.console_passing = i2c::platform::is_terminal(stdout)
                                 ? i2c::io::StreamWriter::Passing::EachLine
                                 : i2c::io::StreamWriter::Passing::InBlocks;
  settings.wait_for_key = i2c::platform::wait_for_key;
  return i2c::run_program(settings);
}
