// What the program puts right before anything else, whatever state it was started in.
#pragma once

namespace i2c::platform {

// Opens each standard stream the program was started without (a closed descriptor 0, 1 or 2;
// on Windows a missing standard handle) on the null device. Otherwise the first file the
// program opens takes that free number, and what it shows on the console lands in that file:
// the capture, or the control file.
void open_missing_standard_streams();

// Makes a write to a console that went away (a closed pipe) or past the file-size limit
// (`ulimit -f`) fail with an error, which the run reports, instead of ending the process there.
void make_failed_writes_return_errors();

}  // namespace i2c::platform
