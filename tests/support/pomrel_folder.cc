#include "tests/support/pomrel_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "tests/support/files.h"

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(5);

// Reads stdout and stderr to their ends while the child runs, so neither pipe can fill up. A child
// that is not done within the time limit is killed.
void Collect(pid_t child, int out_fd, int err_fd, Transcript* transcript) {
  auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&transcript->out, &transcript->err};
  int open_count = 2;
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) {
      kill(child, SIGKILL);
      transcript->timed_out = true;
      ADD_FAILURE() << "pomrel did not finish within " << kTimeLimit.count() << " s";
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
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
}

}  // namespace

void PrintTo(const Answer& answer, std::ostream* os) { *os << '"' << answer.input << '"'; }

PomrelFolder::PomrelFolder() {
  char pattern[] = "/tmp/pomrel-cli-XXXXXX";
  char* made = mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = made;
}

PomrelFolder::~PomrelFolder() { std::filesystem::remove_all(folder_); }

Transcript RunProgram(const std::string& program, const std::string& folder,
                      const std::vector<std::string>& arguments, const std::string& input,
                      const std::string& time_zone) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TZ", time_zone.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Inputs are a few bytes: they fit the pipe, so writing them first cannot block. pomrel may
  // end before it reads them: that closed pipe is no failure of the test.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0 && errno != EPIPE) {
    ADD_FAILURE() << "writing pomrel's input failed";
  }
  close(in_pipe[1]);

  Transcript transcript;
  Collect(child, out_pipe[0], err_pipe[0], &transcript);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  transcript.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return transcript;
}

Transcript PomrelFolder::Run(const std::vector<std::string>& arguments, const std::string& input) {
  return RunProgram(POMREL_BINARY, folder_, arguments, input, time_zone_);
}

namespace {

constexpr const char* kRunUser = "/usr/sbin/runuser";

}  // namespace

bool PomrelFolder::CanRunUnprivileged() {
  return geteuid() != 0 || (access(kRunUser, X_OK) == 0 && getpwnam("nobody") != nullptr);
}

Transcript PomrelFolder::RunUnprivileged(const std::vector<std::string>& arguments,
                                         const std::string& input) {
  if (geteuid() != 0) return Run(arguments, input);
  const passwd* nobody = getpwnam("nobody");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
    lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
  }
  lchown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid);
  std::vector<std::string> words = {"-u", "nobody", "--", POMREL_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return RunProgram(kRunUser, folder_, words, input, time_zone_);
}

Transcript PomrelFolder::RunOk(const std::vector<std::string>& arguments,
                               const std::string& input) {
  Transcript transcript = Run(arguments, input);
  EXPECT_TRUE(transcript.out.starts_with(kBanner)) << transcript.out;
  EXPECT_EQ(transcript.status, 1);
  return transcript;
}

std::string PomrelFolder::PathOf(const std::string& name) const { return folder_ + "/" + name; }

void PomrelFolder::Write(const std::string& name, const std::string& bytes) {
  WriteFile(PathOf(name), bytes);
}

std::string PomrelFolder::Read(const std::string& name) const { return ReadFile(PathOf(name)); }

bool PomrelFolder::Exists(const std::string& name) const {
  return std::filesystem::exists(PathOf(name));
}

void PomrelFolder::SetModificationTime(const std::string& name, std::time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, PathOf(name).c_str(), times, 0), 0);
}

void PomrelFolder::CreateLibrary(const std::string& name) {
  Transcript created = RunOk({"-CREATE=" + name});
  ASSERT_EQ(created.err, "");
  ASSERT_TRUE(Exists(name));
}

void PomrelFolder::AddVersion(const std::string& library, const std::string& file,
                              const std::string& content) {
  Write(file, content);
  Transcript added = RunOk({"-LIB=" + library, "-ADD=" + file});
  ASSERT_EQ(added.err, kCompleted) << added.out;
}

std::string PomrelFolder::Report(const std::string& library) {
  Transcript listed = RunOk({"-LIB=" + library, "-LIST=report.txt"});
  EXPECT_EQ(listed.err, kCompleted) << listed.out;
  return Read("report.txt");
}
