/*
 * Sends a listing's blocks to a file or to standard output, as the constructor settles once;
 * writing goes through out(), and commit() comes last.
 */
#include "tool/listing_output.h"

#include <cstdio>

#include "io/input_file.h"
#include "io/standard_input.h"
#include "platform/binary_output.h"
#include "platform/terminal.h"
#include "tool/standard_output.h"
#include "tool/tool_error.h"

namespace i2c::tool {

ListingOutput::ListingOutput(const std::string& name, const std::string& capture)
    : out_([this](const char* bytes, std::size_t count) {
        // Tested at each write, since the constructor's body fills file_ only after this lambda is
        // made.
        if (file_) {
          file_->write(bytes, count);
        } else {
          write_standard_output({bytes, count});
        }
      }) {
  if (!name.empty() && !io::is_standard_output(name)) {
    if (!io::is_standard_input(capture) && io::same_file(io::path_of(capture), io::path_of(name))) {
      throw bad_usage("-o " + name + ": that is the capture itself");
    }
    file_.emplace(io::path_of(name));
  } else {
    platform::set_binary_mode(stdout);  // the bytes as made, on every platform
    to_terminal_ = platform::is_terminal(stdout);
  }
}

void ListingOutput::commit() {
  // Sent first, or bytes still held in out_ would miss the committed file.
  out_.send();
  if (file_) file_->commit();
}

}  // namespace i2c::tool
