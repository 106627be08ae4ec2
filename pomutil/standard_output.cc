/*
 * Replaces stdout with a stream that writes through WriteThrough, which keeps the errno of the
 * first failure until FinishOutput reports it, since later calls may change errno itself.
 */
#include "pomutil/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pomutil/open_library.h"

namespace {

int first_write_error = 0;

ssize_t WriteThrough(void*, const char* bytes, std::size_t count) {
  std::size_t done = 0;
  // write may take only part of the bytes, or be interrupted by a signal before it takes any, so
  // the rest is tried again.
  while (done < count) {
    ssize_t written = write(STDOUT_FILENO, bytes + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (first_write_error == 0) first_write_error = written < 0 ? errno : EIO;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<std::size_t>(written);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

void CatchOutputErrors() {
  cookie_io_functions_t calls{nullptr, WriteThrough, nullptr, nullptr};
  std::FILE* stream = fopencookie(nullptr, "w", calls);
  if (stream == nullptr) return;  // the plain stream then, whose errors ferror still shows
  std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
  stdout = stream;
}

int FinishOutput(int status) {
  // The flush comes first, because the last buffered bytes reach WriteThrough, and may fail, only
  // then.
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || first_write_error != 0;
  if (!failed) return status;
  std::fprintf(stderr, "pomutil: write error: %s\n",
               std::strerror(first_write_error != 0 ? first_write_error : EIO));
  return kExitError;
}
