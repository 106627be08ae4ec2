// A file-size limit makes the kernel refuse to grow a file past it (EFBIG), as a full disk does.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

// Sets the limit for this process and the programs it starts. SIGXFSZ must be ignored, or the
// refusal ends the process. The limit goes over exec.
void LimitFileSize(std::int64_t bytes);

// LimitFileSize() for a scope, with SIGXFSZ ignored in it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::int64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  struct sigaction saved_action_ = {};
};
