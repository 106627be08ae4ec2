#include "progman_process.h"

#include <QDeadlineTimer>

namespace {
constexpr int kPatienceMs = 5000;
}

ProgmanProcess::ProgmanProcess() {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(PROGMAN_PATH, {});
  process_.waitForStarted(kPatienceMs);
  std::vector<std::string> first = Lines(1);
  serving_ = !first.empty() && first.front().starts_with("progman: serving PROGMAN on ");
  if (serving_) lines_.erase(lines_.begin());
}

ProgmanProcess::~ProgmanProcess() { Kill(); }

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

void ProgmanProcess::Kill() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(kPatienceMs);
}

ProgmanRun RunProgmanToEnd(int timeout_ms) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(PROGMAN_PATH, {});
  ProgmanRun run;
  if (!process.waitForFinished(timeout_ms)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exit_status = process.exitCode();
  run.output = process.readAll().toStdString();
  return run;
}
