#include "pomutil/external_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// A program that ends early must not end us through SIGPIPE while we still feed it.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() { saved_ = signal(SIGPIPE, SIG_IGN); }
  ~PipeSignalIgnored() { signal(SIGPIPE, saved_); }

 private:
  sighandler_t saved_;
};

// Our environment without the variables that tell git where its repository, work tree, index,
// objects or configuration are (GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE, GIT_CONFIG_PARAMETERS...):
// every GIT_* variable goes, so that none added later slips through.
std::vector<char*> EnvironmentWithoutGit() {
  std::vector<char*> kept;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "GIT_", 4) != 0) kept.push_back(*variable);
  }
  kept.push_back(nullptr);
  return kept;
}

void Say(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
}

}  // namespace

int RunExternal(const std::vector<std::string>& argv, const std::function<bool(std::FILE*)>& feed,
               std::string* why) {
  int input[2] = {-1, -1};
  if (pipe2(input, O_CLOEXEC) != 0) {
    Say(why, std::strerror(errno));
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  PipeSignalIgnored ignored;
  pid_t child = -1;
  std::vector<char*> environment = EnvironmentWithoutGit();
  int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  if (spawned != 0) {
    close(input[1]);
    Say(why, std::string("cannot run ") + argv[0] + ": " + std::strerror(spawned));
    return -1;
  }
  bool fed = true;
  if (std::FILE* stream = fdopen(input[1], "w")) {
    if (feed) fed = feed(stream);
    fed = std::fclose(stream) == 0 && fed;
  } else {
    close(input[1]);
    fed = false;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      Say(why, std::strerror(errno));
      return -1;
    }
  }
  if (WIFSIGNALED(status)) {
    Say(why, argv[0] + " was ended by signal " + std::to_string(WTERMSIG(status)));
    return -1;
  }
  if (!fed) {
    Say(why, argv[0] + " stopped reading its input");
    return -1;
  }
  return WEXITSTATUS(status);
}
