// Runs the whole program in-process in a fresh folder, with a file as its console and a key wait
// that only records what had been shown when it was called.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run/run.h"
#include "support/temp_dir.h"

namespace i2c::testing {

struct RunResult {
  int status = -1;
  std::string console;
  std::vector<std::string> console_at_key_waits;
};

class RunFixture {
 public:
  std::filesystem::path file(const std::string& name) const { return dir_ / name; }
  void put(const std::string& name, const std::string& bytes) const {
    write_file(file(name), bytes);
  }
  std::string get(const std::string& name) const { return read_file(file(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

  RunResult run(RunSettings settings = {}) const {
    InDirectory here(dir_.path());
    std::FILE* console = std::tmpfile();
    RunResult result;
    settings.console = console;
    settings.wait_for_key = [&] { result.console_at_key_waits.push_back(read_stream(console)); };
    result.status = run_program(settings);
    result.console = read_stream(console);
    std::fclose(console);
    return result;
  }

 private:
  TempDir dir_;
};

inline RunSettings with_rom(bool rom_synthesis) {
  RunSettings settings;
  settings.rom_synthesis = rom_synthesis;
  return settings;
}

}  // namespace i2c::testing
