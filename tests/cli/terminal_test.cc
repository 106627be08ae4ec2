// The yes/no question answered from a real terminal: pomrel runs on the slave side of a
// pseudo-terminal, so the key is read in non-canonical, no-echo mode.
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "tests/support/pomrel_folder.h"

namespace {

class TerminalTest : public PomrelFolder {
 protected:
  void SetUp() override { ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  pid_t Start(const std::string& argument) {
    return StartProgram({POMREL_BINARY, argument}, {.folder = folder(), .terminal = slave_});
  }

  // Appends what the terminal shows until it ends with text or 10 s have passed.
  void ReadUntil(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!screen_.ends_with(text) && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 100) > 0) ReadAvailable();
    }
  }

  void ReadAvailable() {
    char buffer[1024];
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) screen_.append(buffer, static_cast<std::size_t>(got));
  }

  // The terminal's local modes as the program left them (the slave's settings are shared).
  tcflag_t LocalModes() {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes.c_lflag;
  }

  // Waits until the program has switched echo off, so the key is typed into the mode it set.
  bool WaitForNoEcho() {
    for (int i = 0; i < 1000; ++i) {
      if ((LocalModes() & ECHO) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  int Finish(pid_t child) {
    int status = WaitForExit(child);
    pollfd fd{master_, POLLIN, 0};
    while (poll(&fd, 1, 100) > 0) ReadAvailable();
    return status;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string screen_;
};

// The terminal turns each line end into a carriage return and a line feed.
constexpr const char* kCreateScreen =
    "Pomrel version 1.2\r\n"
    "*** Create a new Library work.lib \r\n"
    "Library already exists - overwrite ? [ y/n ] ";

TEST_F(TerminalTest, OneKeyWithoutEnterAnswersAndIsNotEchoed) {
  CreateLibrary("work.lib");
  AddVersion("work.lib", "main.c", "int main;\n");
  ASSERT_GT(Read("work.lib").size(), 165u);

  pid_t child = Start("-CREATE=work.lib");
  ReadUntil(kCreateScreen);
  ASSERT_TRUE(WaitForNoEcho()) << screen_;
  EXPECT_EQ(LocalModes() & ICANON, 0u);
  ASSERT_EQ(write(master_, "y", 1), 1);  // no Enter: canonical mode would wait for one
  EXPECT_EQ(Finish(child), 1);

  EXPECT_EQ(screen_, kCreateScreen);  // the y is not shown
  EXPECT_EQ(Read("work.lib").size(), 165u);
  EXPECT_EQ(LocalModes() & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
}

TEST_F(TerminalTest, AnyOtherKeyLeavesTheLibraryAlone) {
  CreateLibrary("work.lib");
  AddVersion("work.lib", "main.c", "int main;\n");
  std::string before = Read("work.lib");

  pid_t child = Start("-CREATE=work.lib");
  ReadUntil(kCreateScreen);
  ASSERT_TRUE(WaitForNoEcho()) << screen_;
  ASSERT_EQ(write(master_, "n", 1), 1);
  EXPECT_EQ(Finish(child), 1);

  EXPECT_EQ(screen_, kCreateScreen);
  EXPECT_EQ(Read("work.lib"), before);
  EXPECT_EQ(LocalModes() & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
}

// A signal that ends pomrel at the question leaves the terminal as it was before the question.
TEST_F(TerminalTest, ASignalAtTheQuestionPutsTheTerminalBack) {
  CreateLibrary("work.lib");
  std::string before = Read("work.lib");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    screen_.clear();
    pid_t child = Start("-CREATE=work.lib");
    ReadUntil(kCreateScreen);
    ASSERT_TRUE(WaitForNoEcho()) << screen_;
    ASSERT_EQ(kill(child, signal_number), 0);
    EXPECT_EQ(Finish(child), -1);  // ended by the signal
    EXPECT_EQ(LocalModes() & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
    EXPECT_EQ(Read("work.lib"), before);
  }
}

}  // namespace
