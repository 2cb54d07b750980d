// The ways another program gives a file's name to other bytes while the file is open (renamed
// over, deleted and made anew, its folder replaced): reads through the open file must go on
// reading the bytes it had. POSIX only: Windows refuses each while the file is open.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace i2c::testing {

struct NameTaking {
  const char* name;
  void (*take)(const std::filesystem::path& file, const std::string& bytes);
};

inline const std::vector<NameTaking>& name_takings() {
  namespace fs = std::filesystem;
  static const std::vector<NameTaking> takings = {
      {"renamed over",
       [](const fs::path& file, const std::string& bytes) {
         write_file(file.string() + ".new", bytes);
         fs::rename(file.string() + ".new", file);
       }},
      {"deleted and made anew",
       [](const fs::path& file, const std::string& bytes) {
         fs::remove(file);
         write_file(file, bytes);
       }},
      {"made anew in place of the folder",
       [](const fs::path& file, const std::string& bytes) {
         const fs::path folder = file.parent_path();
         fs::rename(folder, folder.string() + "-gone");
         fs::create_directory(folder);
         write_file(file, bytes);
         fs::remove_all(folder.string() + "-gone");
       }},
  };
  return takings;
}

}  // namespace i2c::testing
