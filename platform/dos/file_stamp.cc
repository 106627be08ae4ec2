#include "platform/dos/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

DosStamp Pack(int year, int month, int day, int hour, int minute, int second) {
  DosStamp stamp;
  stamp.time = static_cast<std::uint16_t>((second / 2) | (minute << 5) | (hour << 11));
  stamp.date = static_cast<std::uint16_t>(day | (month << 5) | ((year - kFirstYear) << 9));
  return stamp;
}

// A descriptor of the regular file at path, open for reading, with its status in info; -1 for
// anything else. A FIFO or device is opened without waiting for its other end and then refused.
int OpenRegularForReading(const char* path, struct stat* info) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

DosStamp PackDosStamp(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return Pack(kFirstYear, 1, 1, 0, 0, 0);
  int year = local.tm_year + 1900;
  if (year < kFirstYear) return Pack(kFirstYear, 1, 1, 0, 0, 0);
  if (year > kLastYear) return Pack(kLastYear, 12, 31, 23, 59, 58);
  // A leap second (tm_sec 60) would overflow the five bits of seconds / 2.
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return Pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second);
}

std::optional<std::tm> DosStampFields(DosStamp stamp) {
  std::tm local{};
  local.tm_year = kFirstYear + (stamp.date >> 9) - 1900;
  local.tm_mon = ((stamp.date >> 5) & 15) - 1;
  local.tm_mday = stamp.date & 31;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = (stamp.time >> 5) & 63;
  local.tm_sec = (stamp.time & 31) * 2;
  local.tm_isdst = -1;
  if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0) return std::nullopt;
  return local;
}

std::optional<std::time_t> UnpackDosStamp(DosStamp stamp) {
  std::optional<std::tm> local = DosStampFields(stamp);
  if (!local) return std::nullopt;
  std::time_t when = std::mktime(&*local);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return when;
}

bool CanOpenForReading(const char* path) {
  struct stat info {};
  int fd = OpenRegularForReading(path, &info);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::optional<DosStamp> ReadFileStamp(const char* path) {
  struct stat info {};
  int fd = OpenRegularForReading(path, &info);
  if (fd < 0) return std::nullopt;
  close(fd);
  return PackDosStamp(info.st_mtime);
}

}  // namespace dos
