/*
 * Sends a listing to a file or to standard output, chosen once from the name in the constructor.
 * The callback given to out_ tests file_ at each call, and commit sends what is still held before
 * it commits the file.
 */
#include "tool/listing_output.h"

#include <cstdio>

#include "platform/binary_output.h"
#include "platform/terminal.h"
#include "tool/standard_output.h"

namespace i2c::tool {

ListingOutput::ListingOutput(const std::string& name)
    : out_([this](const char* bytes, std::size_t count) {
        if (file_) {
          file_->write(bytes, count);
        } else {
          write_standard_output({bytes, count});
        }
      }) {
  if (!name.empty() && !io::is_standard_output(name)) {
    file_.emplace(name);
  } else {
    platform::set_binary_mode(stdout);  // the bytes as made, on every platform
    to_terminal_ = platform::is_terminal(stdout);
  }
}

void ListingOutput::commit() {
  out_.send();
  if (file_) file_->commit();
}

}  // namespace i2c::tool
