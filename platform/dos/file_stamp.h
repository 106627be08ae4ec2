// The file services of the old DOS platform that the command-line tool uses: whether a file can be
// opened for reading, and a file's DOS packed modification time and date.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace dos {

// DOS packed time (seconds / 2 in bits 0-4, minutes in 5-10, hours in 11-15) and date (day in
// bits 0-4, month in 5-8, years since 1980 in 9-15).
struct DosStamp {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

// Packs a calendar time as local time. Times before 1980 give 1980-01-01 00:00:00 and times after
// 2107 give 2107-12-31 23:59:58, the ends of what the packed date can hold.
DosStamp PackDosStamp(std::time_t when);
// A stamp's fields as a local calendar time, as they stand (not normalised, no day of the week);
// nothing when they name no day (a month or day of 0, a month above 12).
std::optional<std::tm> DosStampFields(DosStamp stamp);
// The calendar time a stamp stands for, read as local time; nothing when its fields name no day.
std::optional<std::time_t> UnpackDosStamp(DosStamp stamp);

// True when the name is a regular file that can be opened for reading (it is opened and closed
// again). A FIFO, device or directory is refused at once, never waited for.
bool CanOpenForReading(const char* path);

// Opens the file for reading and takes its modification time from the open file, so the stamp
// belongs to the file that was opened. Empty when the file cannot be opened as CanOpenForReading
// says.
std::optional<DosStamp> ReadFileStamp(const char* path);

}  // namespace dos
