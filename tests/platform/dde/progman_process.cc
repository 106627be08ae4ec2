#include "tests/platform/dde/progman_process.h"

#include <signal.h>
#include <sys/resource.h>

#include <QDeadlineTimer>

namespace {
constexpr int kPatienceMs = 5000;
}

ProgmanProcess::ProgmanProcess(Options options) {
  if (options.descriptor_limit > 0) {
    rlim_t limit = static_cast<rlim_t>(options.descriptor_limit);
    process_.setChildProcessModifier([limit] {
      rlimit descriptors{limit, limit};
      setrlimit(RLIMIT_NOFILE, &descriptors);
    });
  }
  process_.start(PROGMAN_PATH, {});
  process_.waitForStarted(kPatienceMs);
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
  serving_ = !first.empty() && first.front().starts_with("progman: serving PROGMAN on ");
  if (serving_) lines_.erase(lines_.begin());
  return serving_;
}

void ProgmanProcess::CollectOutput() {
  pending_ += process_.readAllStandardOutput().toStdString();
  for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    lines_.push_back(pending_.substr(0, end));
    pending_.erase(0, end + 1);
  }
}

std::vector<std::string> ProgmanProcess::Lines(std::size_t count) {
  QDeadlineTimer deadline(kPatienceMs);
  CollectOutput();
  while (lines_.size() < count && !deadline.hasExpired() && process_.state() == QProcess::Running) {
    process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    CollectOutput();
  }
  return lines_;
}

int ProgmanProcess::WaitForExit() {
  if (!process_.waitForFinished(kPatienceMs) && process_.state() != QProcess::NotRunning) {
    return -1;
  }
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

std::string ProgmanProcess::Errors() { return process_.readAllStandardError().toStdString(); }

void ProgmanProcess::Stop() { kill(static_cast<pid_t>(pid()), SIGSTOP); }

void ProgmanProcess::Continue() { kill(static_cast<pid_t>(pid()), SIGCONT); }

void ProgmanProcess::Kill() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(kPatienceMs);
}
