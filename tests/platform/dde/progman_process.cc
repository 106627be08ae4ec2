/*
 * Runs progman as a child process that writes to files, and polls those files for whole lines.
 * Once the child's exit status is known it is kept, and later calls neither wait for nor signal
 * that pid. The announcement that progman serves is taken out of the collected lines, so Lines
 * counts from what follows it.
 */
#include "tests/platform/dde/progman_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {
constexpr std::chrono::milliseconds kPatience(5000);
}

ProgmanProcess::ProgmanProcess(Options options) {
  ChildOptions child{.out_file = (streams_.path() / "out").string(),
                     .err_file = (streams_.path() / "err").string()};
  // A group of its own, so that a tracer and the progman it runs end together.
  rlim_t limit = static_cast<rlim_t>(std::max(options.descriptor_limit, 0));
  child.before_exec = [limit] {
    setpgid(0, 0);
    if (limit == 0) return;
    // Soft and hard limit are both lowered, so an unprivileged child cannot raise its own again.
    rlimit descriptors{limit, limit};
    setrlimit(RLIMIT_NOFILE, &descriptors);
  };
  // A tracer comes first and gets progman's path and arguments as the end of its own; pid_ is then
  // the tracer's, and Stop and Continue signal it alone.
  std::vector<std::string> command = options.tracer;
  // The sanitizer's dynamic-type check cannot run in a process out of descriptors: one built
  // without it stands in for a progman that is to run out.
  command.push_back(limit > 0 ? PROGMAN_SHORT_OF_DESCRIPTORS_PATH : PROGMAN_PATH);
  command.insert(command.end(), options.arguments.begin(), options.arguments.end());
  if (!options.tracer.empty()) child.environment.push_back(LeakCheckOffUnderTracer());
  pid_ = StartProgram(command, child);
  // A failed start counts as already ended, which keeps pid -1 away from kill, where it would mean
  // every process the test may signal.
  if (pid_ < 0) exit_status_ = -1;
  if (options.wait) WaitUntilServing();
}

ProgmanProcess::~ProgmanProcess() { Kill(); }

std::vector<std::unique_ptr<ProgmanProcess>> ProgmanProcess::StartAtOnce(int count) {
  std::vector<std::unique_ptr<ProgmanProcess>> started;
  for (int i = 0; i < count; ++i) {
    started.push_back(std::make_unique<ProgmanProcess>(Options{.wait = false}));
  }
  for (auto& progman : started) progman->WaitUntilServing();
  return started;
}

bool ProgmanProcess::WaitUntilServing() {
  std::vector<std::string> first = Lines(1);
  serving_ = !first.empty() && first.front().starts_with("pomrel-progman: serving PROGMAN on ");
  if (serving_) lines_.erase(lines_.begin());
  return serving_;
}

bool ProgmanProcess::Running() {
  if (!exit_status_) exit_status_ = ::WaitForExit(pid_, std::chrono::milliseconds(0));
  return !exit_status_;
}

void ProgmanProcess::CollectOutput() {
  std::string output = ReadFile((streams_.path() / "out").string());
  if (output.size() > collected_) pending_ += output.substr(collected_);
  collected_ = std::max(collected_, output.size());
  // Only whole lines move on: "a\nb" yields the line "a" and leaves "b" in pending_ until its
  // newline is read.
  for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    lines_.push_back(pending_.substr(0, end));
    pending_.erase(0, end + 1);
  }
}

// Nothing is consumed, so count is a total: after two lines have been returned, waiting for
// another takes Lines(3).
std::vector<std::string> ProgmanProcess::Lines(std::size_t count) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  CollectOutput();
  while (lines_.size() < count && std::chrono::steady_clock::now() < deadline && Running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CollectOutput();
  }
  CollectOutput();  // what it wrote before it ended
  return lines_;
}

int ProgmanProcess::WaitForExit() {
  // A child that outlasts the wait gives -1 but no status is stored, so it can be waited for or
  // killed later.
  if (!exit_status_) exit_status_ = ::WaitForExit(pid_, kPatience);
  return exit_status_.value_or(-1);
}

std::string ProgmanProcess::Errors() { return ReadFile((streams_.path() / "err").string()); }

void ProgmanProcess::Stop() {
  if (Running()) kill(pid_, SIGSTOP);
}

void ProgmanProcess::Continue() {
  if (Running()) kill(pid_, SIGCONT);
}

void ProgmanProcess::Kill() {
  if (!Running()) return;
  if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);  // not yet in its group
  exit_status_ = ::WaitForExit(pid_, kPatience);
}
