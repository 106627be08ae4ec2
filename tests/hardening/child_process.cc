/*
 * Forks a child whose output streams go to temporary files, waits for it to end, then reads both
 * files back with its exit status or signal.
 */
#include "tests/hardening/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace {

// An unnamed temporary file, so that a child writing a lot never blocks on a full pipe.
int Capture() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("no temporary file");
  return dup(fileno(file));  // the FILE itself is left to the end of the test program
}

std::string ReadBack(int fd) {
  std::string bytes;
  // The child wrote through the same open file description, so the offset stands after its last
  // byte and must be rewound.
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  close(fd);
  return bytes;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::function<void()>& before_exec) {
  int out = Capture();
  int err = Capture();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Runs after the redirection, so anything it prints is captured too.
    if (before_exec) before_exec();
    std::vector<char*> pointers;
    for (const std::string& argument : argv)
      pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied from
    // the test.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ProcessResult result;
  result.out = ReadBack(out);
  result.err = ReadBack(err);
  // An exit with 3 gives exit_status 3 and signal 0; a SIGKILL gives -1 and 9.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ProcessResult RunPomrel(const std::vector<std::string>& arguments,
                        const std::function<void()>& before_exec) {
  std::vector<std::string> argv{POMREL_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, before_exec);
}
