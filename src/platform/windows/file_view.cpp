#include "platform/file_view.h"

#include <cerrno>

namespace i2c::platform {

// Not mapped here: an error in a view's page would come as an exception the program cannot catch
// without the compiler's structured handling, so the workers read the file instead.
bool FileView::open(std::FILE*, std::uint64_t) {
  return false;
}

void FileView::close() {}

PlacedRead FileView::bring_in(std::uint64_t, std::size_t) const {
  PlacedRead r;
  r.error = EINVAL;
  return r;
}

void FileView::let_go(std::uint64_t, std::size_t) const {}

bool FileView::intact() const {
  return true;
}

}  // namespace i2c::platform
