#include "tests/support/change_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace {

std::int64_t ChangeTimeOf(int descriptor) {
  struct stat info;
  if (fstat(descriptor, &info) != 0) return -1;
  return std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
}

}  // namespace

bool ExactChangeTimes(const std::string& folder) {
  std::string probe = folder + "/change-time-probe";
  int descriptor = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  ::unlink(probe.c_str());
  // Three changes in a row, each a moment after a look: on a coarse clock at least two share a
  // tick.
  bool exact = true;
  std::int64_t last = ChangeTimeOf(descriptor);
  for (int i = 0; i < 3 && exact; ++i) {
    exact = ::write(descriptor, "x", 1) == 1;
    std::int64_t now = ChangeTimeOf(descriptor);
    exact = exact && now != last;
    last = now;
  }
  ::close(descriptor);
  return exact;
}
