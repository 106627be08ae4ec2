#include "pomutil/change_stamp.h"

#include <sys/stat.h>

namespace {

// Longer than the coarsest step a file system keeps a time in (2 s), with room for a clock that
// is stepped a little.
constexpr time_t kSettledSeconds = 3;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool ChangeStamp::operator==(const ChangeStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

std::optional<ChangeStamp> StampOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return ChangeStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool Settled(const ChangeStamp& stamp) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return stamp.changed.tv_sec + kSettledSeconds < now.tv_sec;
}
