// progman run as a child process in the current sandbox, with its output collected by line.
#pragma once

#include <QProcess>
#include <string>
#include <vector>

class ProgmanProcess {
 public:
  // Starts progman and waits until it serves (its first line); check serving().
  ProgmanProcess();
  ~ProgmanProcess();

  bool serving() const { return serving_; }

  // Lines printed after the first, waiting up to a few seconds until there are at least count.
  std::vector<std::string> Lines(std::size_t count);

  // Ends progman at once, as a user's kill would.
  void Kill();

 private:
  void CollectOutput();

  QProcess process_;
  std::string pending_;
  std::vector<std::string> lines_;
  bool serving_ = false;
};

// progman started on its own, to its end: exit status and everything it printed on both streams.
struct ProgmanRun {
  int exit_status = -1;
  std::string output;
};
ProgmanRun RunProgmanToEnd(int timeout_ms);
