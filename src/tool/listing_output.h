// Where a listing goes as it is made: a file that appears under its name only when complete, or
// standard output ("-" or no name), where what each piece of the input gave is passed on at once,
// so that a pipe sees it live.
#pragma once

#include <optional>
#include <string>

#include "io/block_output.h"
#include "io/output_file.h"

namespace i2c::tool {

class ListingOutput {
 public:
  // Refuses (bad usage) a file that is `capture` itself, which the listing would replace; a
  // capture read from standard input has no name to clash with.
  ListingOutput(const std::string& name, const std::string& capture);
  ListingOutput(const ListingOutput&) = delete;
  ListingOutput& operator=(const ListingOutput&) = delete;

  io::BlockOutput& out() { return out_; }
  bool to_file() const { return file_.has_value(); }
  // Standard output on a terminal: line by line, and no progress line through it.
  bool to_terminal() const { return to_terminal_; }
  // Passes the rest on and puts the file in place.
  void commit();

 private:
  std::optional<io::OutputFile> file_;
  bool to_terminal_ = false;
  io::BlockOutput out_;
};

}  // namespace i2c::tool
