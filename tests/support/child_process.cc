#include "tests/support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

bool in_forked_child = false;
// In a child: the pipe end on which a failed exec reports its errno; exec closes it otherwise.
int exec_report = -1;

using Clock = std::chrono::steady_clock;

// The parent's ends of the pipes to a run child; -1 where there is none.
struct ParentEnds {
  int input = -1;
  int out = -1;
  int err = -1;
};

// A pipe, or none when the stream goes elsewhere.
struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe MakePipe(bool wanted) {
  int ends[2] = {-1, -1};
  if (wanted && pipe(ends) != 0) throw std::runtime_error("no pipe");
  return {ends[0], ends[1]};
}

void CloseIfOpen(int fd) {
  if (fd >= 0) close(fd);
}

void RedirectToFile(const std::string& path, int stream) {
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) _exit(126);
  dup2(file, stream);
  close(file);
}

void UseTerminal(int slave) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, stream);
  close(slave);
}

// In the child: its streams, folder and environment as the options say.
void SetUpChild(const ChildOptions& options, const Pipe& input, const Pipe& out, const Pipe& err) {
  in_forked_child = true;
  signal(SIGPIPE, SIG_DFL);  // the parent ignores it to feed input; the child starts as usual
  if (options.terminal >= 0) UseTerminal(options.terminal);
  if (input.read >= 0) dup2(input.read, STDIN_FILENO);
  if (out.write >= 0) dup2(out.write, STDOUT_FILENO);
  if (err.write >= 0) dup2(err.write, STDERR_FILENO);
  for (const Pipe& each : {input, out, err}) {
    CloseIfOpen(each.read);
    CloseIfOpen(each.write);
  }
  if (!options.out_file.empty()) RedirectToFile(options.out_file, STDOUT_FILENO);
  if (!options.err_file.empty()) RedirectToFile(options.err_file, STDERR_FILENO);
  if (options.err_into_out) dup2(STDOUT_FILENO, STDERR_FILENO);
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
  // No records cache (no folder can be made under /dev/null) unless the test names a folder: the
  // programs never write the user's own, and the system calls a test counts or injects faults
  // into are those of the command alone.
  setenv("XDG_CACHE_HOME", POMREL_TEST_CACHE_HOME, 1);
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
}

// The one place that forks: the child is set up, then runs run, which must not return. started
// says whether the child got as far as its program (or its body).
pid_t Launch(const std::function<void()>& run, const ChildOptions& options, bool captured,
             ParentEnds* ends, bool* started) {
  Pipe input = MakePipe(captured);
  Pipe out = MakePipe(captured && options.out_file.empty());
  Pipe err = MakePipe(captured && options.err_file.empty() && !options.err_into_out);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  std::fflush(nullptr);  // nothing buffered is written twice
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    close(report[0]);
    exec_report = report[1];
    SetUpChild(options, input, out, err);
    run();
    _exit(127);
  }
  close(report[1]);
  int exec_errno = 0;
  *started = read(report[0], &exec_errno, sizeof exec_errno) <= 0;
  close(report[0]);
  CloseIfOpen(input.read);
  CloseIfOpen(out.write);
  CloseIfOpen(err.write);
  if (ends != nullptr) *ends = {input.write, out.read, err.read};
  return child;
}

std::function<void()> Exec(const std::vector<std::string>& command, const ChildOptions& options) {
  return [&command, &options] {
    if (options.before_exec) options.before_exec();
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // No descriptor of the test's reaches the program, but the report.
    if (exec_report > 3) close_range(3, exec_report - 1, 0);
    close_range(exec_report + 1, ~0U, 0);
    execvp(argv[0], argv.data());
    int failure = errno;
    if (write(exec_report, &failure, sizeof failure) < 0) _exit(127);
  };
}

std::function<void()> EndAfter(const std::function<void()>& body) {
  return [&body] {
    close(exec_report);
    body();
    std::fflush(nullptr);
    _exit(0);
  };
}

void Feed(int fd, const std::string& input) {
  // Inputs are a few bytes: they fit the pipe, so writing them first cannot block. The child may
  // end before it reads them: that closed pipe is no failure of the test.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(fd, input.data(), input.size()) < 0 && errno != EPIPE) {
    ADD_FAILURE() << "writing the child's input failed";
  }
  close(fd);
}

// Milliseconds left until deadline, at least 0; -1 (wait for ever) without one.
int MillisecondsLeft(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Reads the captured streams to their ends while the child runs, so neither pipe can fill up;
// false when the deadline came first.
bool Collect(const ParentEnds& ends, const std::optional<Clock::time_point>& deadline,
             Transcript* transcript) {
  pollfd fds[2] = {{ends.out, POLLIN, 0}, {ends.err, POLLIN, 0}};
  std::string* sinks[2] = {&transcript->out, &transcript->err};
  int open_count = (ends.out >= 0) + (ends.err >= 0);
  bool in_time = true;
  while (open_count > 0) {
    int left = MillisecondsLeft(deadline);
    if (left == 0 || poll(fds, 2, left) <= 0) {
      in_time = false;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) CloseIfOpen(fd.fd);
  return in_time;
}

// Waits for child to end until deadline; true when it did.
bool ReapBefore(pid_t child, Clock::time_point deadline, int* wait_status) {
  while (waitpid(child, wait_status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void Record(int wait_status, Transcript* transcript) {
  if (WIFEXITED(wait_status)) transcript->status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) transcript->signal = WTERMSIG(wait_status);
}

// Feeds, collects and waits for a run child; one still running at the time limit is killed.
Transcript Finish(pid_t child, const ParentEnds& ends, const ChildOptions& options,
                  const std::string& what) {
  Feed(ends.input, options.input);
  std::optional<Clock::time_point> deadline;
  if (options.time_limit.count() > 0) deadline = Clock::now() + options.time_limit;
  Transcript transcript;
  bool in_time = Collect(ends, deadline, &transcript);
  int wait_status = 0;
  bool reaped = false;
  if (in_time && deadline) in_time = reaped = ReapBefore(child, *deadline, &wait_status);
  if (!in_time) {
    kill(child, SIGKILL);
    transcript.timed_out = true;
    ADD_FAILURE() << what << " did not finish within " << std::chrono::duration<double>(options.time_limit).count()
                  << " s";
  }
  if (!reaped) waitpid(child, &wait_status, 0);
  Record(wait_status, &transcript);
  return transcript;
}

}  // namespace

// A forked child may end inside the code under test, with the parent's heap still referenced from
// frames that never return; the leak checker of a sanitized build has nothing to say about it.
// The name is the sanitizer runtime's, which looks it up.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __lsan_is_turned_off() { return in_forked_child ? 1 : 0; }

Transcript RunProgram(const std::vector<std::string>& command, const ChildOptions& options) {
  ParentEnds ends;
  bool started = false;  // a program that did not start ends with status 127, as from a shell
  pid_t child = Launch(Exec(command, options), options, true, &ends, &started);
  return Finish(child, ends, options, command.front());
}

Transcript RunInChild(const std::function<void()>& body, const ChildOptions& options) {
  ParentEnds ends;
  bool started = false;
  pid_t child = Launch(EndAfter(body), options, true, &ends, &started);
  return Finish(child, ends, options, "the child");
}

pid_t StartProgram(const std::vector<std::string>& command, const ChildOptions& options) {
  bool started = false;
  pid_t child = Launch(Exec(command, options), options, false, nullptr, &started);
  if (started) return child;
  WaitForExit(child);
  return -1;
}

pid_t StartInChild(const std::function<void()>& body, const ChildOptions& options) {
  bool started = false;
  return Launch(EndAfter(body), options, false, nullptr, &started);
}

std::pair<std::string, std::string> LeakCheckOffUnderTracer() {
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string kept = options != nullptr && options[0] != '\0' ? options + std::string(":") : "";
  return {"ASAN_OPTIONS", kept + "detect_leaks=0"};
}

std::vector<std::string> KilledAtCall(const std::string& call, int k,
                                      const std::vector<std::string>& command) {
  std::vector<std::string> traced = {
      "strace", "-qq",
      "-o",     "/dev/null",
      "-e",     "trace=" + call,
      "-e",     "inject=" + call + ":error=EIO:signal=SIGKILL:when=" + std::to_string(k)};
  traced.insert(traced.end(), command.begin(), command.end());
  return traced;
}

int WaitForExit(pid_t child) {
  int wait_status = 0;
  if (child <= 0 || waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status)) return -1;
  return WEXITSTATUS(wait_status);
}

std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds patience) {
  if (child <= 0) return -1;
  auto deadline = Clock::now() + patience;
  for (;;) {
    int wait_status = 0;
    pid_t ended = waitpid(child, &wait_status, WNOHANG);
    if (ended == child) return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (ended < 0) return -1;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
