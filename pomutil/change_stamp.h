// ChangeStamp: what the status of a file tells that every change to it alters, so that a program
// can tell a file untouched since it last read it without reading it again.
//
// The stamp holds which file stands under the name (device and inode), its size, and its
// modification and change times to the nanosecond. The change time cannot be set by a program: a
// file put back from a backup with its old size and modification time still shows a new one, and
// a file renamed over the name is another file. A file system keeps its times in steps, though
// (some in clock ticks, some in 2 s), so a second change within the step of the first may leave
// the stamp as it was: a stamp tells of every later change only once it is Settled().
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

struct ChangeStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const ChangeStamp& other) const;
};

// The stamp of the file the name stands for now; nothing when there is no such file.
std::optional<ChangeStamp> StampOf(const std::string& path);

// True when the stamp's change time lies far enough in the past (by the clock now) that a change
// made from now on must give the file another change time.
bool Settled(const ChangeStamp& stamp);
