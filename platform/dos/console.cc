#include "platform/dos/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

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

// The signals that end the process by default and can be caught.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};

// The terminal settings to put back when a signal ends the process meanwhile.
termios settings_to_restore;

void RestoreTerminalAndEnd(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &settings_to_restore);
  // The handler was reset on entry: the signal, blocked until this returns, then ends the process
  // as it would have.
  raise(signal_number);
}

// Standard input's terminal with the given local modes switched off, for as long as the object
// lives; the settings come back when it dies or when a signal ends the process. Not a terminal:
// nothing changes.
class QuietTerminal {
 public:
  explicit QuietTerminal(tcflag_t off) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &settings_to_restore) != 0) return;
    terminal_ = true;
    struct sigaction restore {};
    restore.sa_handler = RestoreTerminalAndEnd;
    restore.sa_flags = SA_RESETHAND;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], &restore, &previous_[i]);
    }
    termios quiet = settings_to_restore;
    quiet.c_lflag &= ~off;
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  ~QuietTerminal() {
    if (!terminal_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_to_restore);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

  bool IsTerminal() const { return terminal_; }

 private:
  bool terminal_ = false;
  struct sigaction previous_[std::size(kEndingSignals)]{};
};

}  // namespace

int ReadKeyNoEcho() {
  QuietTerminal quiet(ICANON | ECHO);
  return ReadOneByte(STDIN_FILENO);
}

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::optional<std::string> ReadSecretLine(const char* prompt) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  std::string line;
  int byte = 0;
  {
    QuietTerminal quiet(ECHO);
    while ((byte = ReadOneByte(STDIN_FILENO)) != -1 && byte != '\n')
      line.push_back(static_cast<char>(byte));
    if (quiet.IsTerminal()) std::fputs("\n", stderr);
  }
  if (byte == -1 && line.empty()) return std::nullopt;
  return line;
}

}  // namespace dos
