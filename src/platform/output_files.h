// Output files written whole or not at all: a new file beside the target, renamed over it when
// complete, and removed if the process is ended before that.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace i2c::platform {

// Creates `file`, which must not exist yet, for binary writing. Returns null (and sets `error`)
// on failure. The file can be removed while it is open, as `remove_on_interrupt` needs. A
// `private_file` may be read by its owner only (POSIX mode 0600; on Windows the folder's rights).
std::FILE* create_new_file(const std::filesystem::path& file, std::string& error,
                           bool private_file = false);

// Opens an existing file that is not a regular one (a device, a FIFO, a socket) for writing in
// place: no file can be made beside it and renamed over it. Returns null (and sets `error`).
std::FILE* open_in_place(const std::filesystem::path& file, std::string& error);

// Gives the new file `stream` the permission bits of the existing `like`, so a replaced file
// stays as private as it was. False (and sets `error`) when they cannot be read or set.
bool keep_permissions(const std::filesystem::path& like, std::FILE* stream, std::string& error);

// Passes what the system holds of the open file `stream` on to the disk, so that a rename that
// follows cannot, after a power cut, leave an empty file in the target's place. False (errno set)
// when it fails.
bool sync_to_disk(std::FILE* stream);

// Puts `from` in the place of `to` in one step, replacing an existing `to`.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::string& error);

// Removes `file` should the process be ended by a signal (Ctrl+C, a request to terminate, a closed
// pipe, a timer, a fault: any that ends it, SIGKILL aside) before `keep_on_interrupt` is called
// with the returned slot. Few files at a time are held (returns -1 when all slots are taken). From
// the first such file on, a write past the file size limit fails (EFBIG) rather than ending the
// process.
int remove_on_interrupt(const std::filesystem::path& file);
void keep_on_interrupt(int slot);

}  // namespace i2c::platform
