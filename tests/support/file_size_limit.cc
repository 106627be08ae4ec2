/*
 * Sets only the soft RLIMIT_FSIZE, so the untouched hard limit lets the destructor raise it again;
 * SIGXFSZ is ignored before the limit starts and restored after it ends.
 */
#include "tests/support/file_size_limit.h"

void LimitFileSize(std::int64_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::FileSizeLimit(std::int64_t bytes) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved_action_);
  getrlimit(RLIMIT_FSIZE, &saved_);
  LimitFileSize(bytes);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &saved_);
  sigaction(SIGXFSZ, &saved_action_, nullptr);
}
