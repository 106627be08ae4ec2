// Runs a program as a real subprocess of the test, with no standard input, and keeps what it
// wrote on each stream.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when it did not exit
  int signal = 0;        // the signal that ended it, or 0
};

// argv[0] is the program's path. before_exec runs in the child (set limits, environment).
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::function<void()>& before_exec = nullptr);

// pomrel with the arguments, in the current directory.
ProcessResult RunPomrel(const std::vector<std::string>& arguments,
                        const std::function<void()>& before_exec = nullptr);
