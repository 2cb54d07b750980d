/*
 * Keeps one process-wide list of the regular files opened for reading, told apart by file identity
 * rather than by name, and checks outputs against it. note_input adds entries and
 * refuse_input_as_output searches them, both under one mutex. An input counts only from the moment
 * it is noted, so a check made earlier does not see it.
 */
#include "io/inputs_read.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "io/file_error.h"
#include "io/input_file.h"
#include "platform/file_identity.h"

namespace i2c::io {
namespace {

struct Input {
  platform::FileIdentity identity;
  std::string name;
};

// Readers on several threads may open their files at once.
std::mutex g_mutex;
std::vector<Input> g_inputs;

}  // namespace

void note_input(std::FILE* stream, std::string_view name) {
  if (stream == nullptr || !platform::is_regular(stream)) return;
  const auto identity = platform::identity_of(stream);
  if (!identity) return;
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (const Input& input : g_inputs) {
    // A file opened twice keeps the name it was first noted under, and a refusal gives that name.
    if (input.identity == *identity) return;
  }
  g_inputs.push_back({*identity, std::string(name)});
}

void refuse_input_as_output(const std::filesystem::path& output) {
  const bool to_standard_output = output.native().size() == 1 && output.native()[0] == '-';
  const std::optional<platform::FileIdentity> identity =
      to_standard_output ? platform::identity_of(stdout) : platform::identity_of(output);
  // Without an identity there is nothing to compare, so the output is let through.
  if (!identity) return;
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (const Input& input : g_inputs) {
    if (input.identity == *identity) {
      throw FileError(to_standard_output ? "standard output" : name_text(output), "",
                      "is the input " + input.name +
                          " as well: writing it would destroy what is read; name another file");
    }
  }
}

}  // namespace i2c::io
