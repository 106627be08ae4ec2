// Child processes for tests: a real program (by path, or by a name looked up in PATH) or a piece
// of the test itself, run in a process of its own. Every test starts its children here; what
// differs between them (working folder, environment, standard input, where the output goes, a
// pseudo-terminal, limits set before the program starts, a time limit) is chosen in the options.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What one child showed.
struct Transcript {
  std::string out;
  std::string err;
  int status = -1;  // exit status; -1 when the child did not exit normally
  int signal = 0;   // the signal that ended it, or 0
  bool timed_out = false;
  bool exited() const { return status != -1; }
};

struct ChildOptions {
  std::string folder{};  // the child's working folder; empty: the test's
  std::vector<std::pair<std::string, std::string>> environment{};  // variables set in the child
  std::string input{};        // the whole of standard input (run children only)
  std::string out_file{};     // standard output goes to this file (truncated) instead
  std::string err_file{};     // standard error likewise
  bool err_into_out = false;  // standard error goes where standard output goes: one stream
  // When not -1, a pseudo-terminal's slave: the child's controlling terminal and its three
  // streams.
  int terminal = -1;
  // Runs in the child just before the program starts (limits, for instance).
  std::function<void()> before_exec{};
  // A run child still running after this long is killed and the test fails; zero: no limit.
  std::chrono::milliseconds time_limit{0};
};

// Runs command (command[0] is the program) and waits for it to end. Standard input is
// options.input through a pipe; standard output and error are captured unless options name
// files for them.
Transcript RunProgram(const std::vector<std::string>& command, const ChildOptions& options = {});
// Runs body in a forked child like a program; a body that returns ends the child with status 0.
Transcript RunInChild(const std::function<void()>& body, const ChildOptions& options = {});

// Starts command, or body, and returns the child's process id without waiting (-1 when the
// program could not be started). Its streams are the test's own unless options name files or a
// terminal for them.
pid_t StartProgram(const std::vector<std::string>& command, const ChildOptions& options = {});
pid_t StartInChild(const std::function<void()>& body, const ChildOptions& options = {});

// The ASAN_OPTIONS variable for a program run under a tracer (strace): the test's own options with
// the leak check off, which cannot work under a tracer.
std::pair<std::string, std::string> LeakCheckOffUnderTracer();

// command run under strace, which kills it (SIGKILL) at its k-th call (from 1) of the system call
// named, before the call does anything. Run it with LeakCheckOffUnderTracer() in its environment.
std::vector<std::string> KilledAtCall(const std::string& call, int k,
                                      const std::vector<std::string>& command);

// The exit status of a started child once it has ended (-1 when a signal ended it, it was waited
// for already, or child is no process id).
int WaitForExit(pid_t child);
// The same within patience; nothing while the child still runs then.
std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds patience);
