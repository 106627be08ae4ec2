// progman run as a child process in the current sandbox, with its output collected by line.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temporary_folder.h"

class ProgmanProcess {
 public:
  struct Options {
    int descriptor_limit = 0;              // RLIMIT_NOFILE of the child when above 0
    bool wait = true;                      // wait until progman serves (or has failed)
    std::vector<std::string> arguments{};  // progman's own
    std::vector<std::string> tracer{};     // a program that runs progman: strace and its options
  };
  // Starts progman and, unless told otherwise, waits until it serves (its first line); check
  // serving().
  ProgmanProcess() : ProgmanProcess(Options{}) {}
  explicit ProgmanProcess(Options options);
  ~ProgmanProcess();

  // Several started at once, before any is waited for; each has then served or ended.
  static std::vector<std::unique_ptr<ProgmanProcess>> StartAtOnce(int count);

  // Waits until progman prints its first line or ends; true when it serves.
  bool WaitUntilServing();
  bool serving() const { return serving_; }
  pid_t pid() const { return pid_; }

  // Lines printed after the first, waiting up to a few seconds until there are at least count.
  std::vector<std::string> Lines(std::size_t count);

  // Waits for progman to end; its exit status (-1 when it did not end, or not by itself) and what
  // it printed on its error stream.
  int WaitForExit();
  std::string Errors();

  // Stops and continues progman, as SIGSTOP and SIGCONT from a shell's job control would.
  void Stop();
  void Continue();
  // Ends progman at once, as a user's kill would.
  void Kill();

 private:
  // Whether progman still runs; once it has ended, its exit status is kept.
  bool Running();
  void CollectOutput();

  TemporaryFolder streams_{"progman-streams"};  // its standard output and error, as files
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  std::size_t collected_ = 0;  // bytes of the output read so far
  std::string pending_;
  std::vector<std::string> lines_;
  bool serving_ = false;
};
