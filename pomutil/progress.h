// Progress of a long job on standard error, for a person watching a terminal: one line, rewritten
// in place at most five times a second, with the units done of all, the bytes done of all and an
// estimate of the time left. Silent when standard error is not a terminal (a pipe, a file, a
// test), so that logs and scripts see only the results.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class Progress {
 public:
  // units names what is counted ("versions"); total_units and total_bytes are the whole job.
  Progress(std::string units, std::int64_t total_units, std::int64_t total_bytes);
  ~Progress();  // clears the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Advance(std::int64_t units, std::int64_t bytes);

 private:
  void Show();

  bool shown_;
  std::string units_;
  std::int64_t total_units_, total_bytes_;
  std::int64_t done_units_ = 0, done_bytes_ = 0;
  std::chrono::steady_clock::time_point start_, last_;
  std::size_t width_ = 0;  // of the line shown last
};
