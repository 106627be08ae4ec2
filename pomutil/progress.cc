/*
 * Counts a job's units and bytes and redraws one status line on standard error. Advance adds to
 * the totals on each call but goes on to Show only when the interval has passed, so a skipped
 * redraw loses nothing; the destructor blanks the line that is left.
 */
#include "pomutil/progress.h"

#include <cmath>
#include <cstdio>

#include "platform/dos/console.h"

namespace {

constexpr auto kInterval = std::chrono::milliseconds(200);

std::string MiB(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1 << 20));
  return text;
}

std::string Duration(double seconds) {
  // Rounded before it is split, so 119.6 gives 2 min 0 s and not 1 min 60 s.
  long whole = std::lround(seconds);
  if (whole < 60) return std::to_string(whole) + " s";
  return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

}  // namespace

// last_ starts one interval back, so the first Advance draws at once.
Progress::Progress(std::string units, std::int64_t total_units, std::int64_t total_bytes)
    : shown_(dos::ErrorIsTerminal()),
      units_(std::move(units)),
      total_units_(total_units),
      total_bytes_(total_bytes),
      start_(std::chrono::steady_clock::now()),
      last_(start_ - kInterval) {}

Progress::~Progress() {
  if (shown_ && width_ > 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
}

void Progress::Advance(std::int64_t units, std::int64_t bytes) {
  done_units_ += units;
  done_bytes_ += bytes;
  if (!shown_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - last_ < kInterval) return;
  last_ = now;
  Show();
}

void Progress::Show() {
  double elapsed = std::chrono::duration<double>(last_ - start_).count();
  // The estimate follows the bytes when there are any, else the units.
  double done = total_bytes_ > 0 ? static_cast<double>(done_bytes_) / static_cast<double>(total_bytes_)
                : total_units_ > 0 ? static_cast<double>(done_units_) / static_cast<double>(total_units_)
                                   : 1;
  std::string line = "pomutil: " + std::to_string(done_units_) + " of " +
                     std::to_string(total_units_) + " " + units_ + ", " + MiB(done_bytes_) +
                     " of " + MiB(total_bytes_) + " MiB";
  // A quarter done after 10 s gives 10 * 0.75 / 0.25, about 30 s left; at 0 there is nothing to
  // divide by.
  if (done > 0) line += ", about " + Duration(elapsed * (1 - done) / done) + " left";
  std::size_t width = line.size();
  // Blanks cover the tail of a longer earlier line; width_ keeps the length without them.
  if (line.size() < width_) line.append(width_ - line.size(), ' ');
  width_ = width;
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
}
