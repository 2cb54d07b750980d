// Every file this process has opened to be read, so that no output is ever put in the place of
// one, whatever name or link leads the output there.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace i2c::io {

// Notes that `stream`, opened to be read and named `name` in messages, is an input. Only a
// regular file counts: a pipe or a device loses nothing when an output is written to its name.
void note_input(std::FILE* stream, std::string_view name);

// Throws an io::FileError naming `output` and the input when writing `output` would replace or
// write into a file noted as an input. Standard output is checked as "-".
void refuse_input_as_output(const std::filesystem::path& output);

}  // namespace i2c::io
