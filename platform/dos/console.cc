#include "platform/dos/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace dos {
namespace {

// One byte of fd, retried when a signal interrupts the read; -1 at the end of input or on error.
int ReadOneByte(int fd) {
  unsigned char byte = 0;
  for (;;) {
    ssize_t got = read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

int ReadKeyNoEcho() {
  termios saved{};
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) {
    return ReadOneByte(STDIN_FILENO);
  }
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  int key = ReadOneByte(STDIN_FILENO);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return key;
}

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::optional<std::string> ReadSecretLine(const char* prompt) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  termios saved{};
  bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  int byte = 0;
  while ((byte = ReadOneByte(STDIN_FILENO)) != -1 && byte != '\n')
    line.push_back(static_cast<char>(byte));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
  }
  if (byte == -1 && line.empty()) return std::nullopt;
  return line;
}

}  // namespace dos
