// The real setup program on a real X server (Xvfb, the display that tests/support/with_x_server.sh
// gives each test), with progman running or a scripted server in its place: a key press on its
// dialog registers pomwin, and setup ends by itself, also when the conversation breaks.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/platform/dde/fake_dde_server.h"
#include "tests/platform/dde/progman_process.h"
#include "tests/platform/dde/sandbox.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kPatience(10);

// Runs xdotool with arguments on display; its output without the line end, or "" when it failed.
std::string XDoTool(const std::string& display, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  Transcript run =
      RunProgram(command, {.environment = {{"DISPLAY", display}}, .time_limit = kPatience});
  if (run.status != 0) return {};
  while (!run.out.empty() && std::isspace(static_cast<unsigned char>(run.out.back()))) {
    run.out.pop_back();
  }
  return run.out;
}

// setup started for real on the test's X server, from the folder of pomwin.
class SetupSmokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::canonical(sandbox_.root()) / "pomrel";
    Sandbox::MakeProgram(folder_ / "pomwin");
    ASSERT_FALSE(display_.empty()) << "no X server: run under tests/support/with_x_server.sh";
  }
  void TearDown() override {
    if (setup_ <= 0 || WaitForExit(setup_, std::chrono::milliseconds(0))) return;
    kill(setup_, SIGKILL);
    WaitForExit(setup_);
  }

  void StartSetup() {
    // In a sanitized build: the program keeps its Qt application and X connection until the
    // process ends, which a leak check at exit would count, and the X keyboard library reads
    // strings by length, which strict string checks take for overruns. setup_tests checks setup's
    // own code with every check, in-process.
    setup_ = StartProgram({SETUP_PATH},
                          {.folder = folder_.string(),
                           .environment = {{"DISPLAY", display_},
                                           {"QT_QPA_PLATFORM", "xcb"},
                                           {"ASAN_OPTIONS", "abort_on_error=1:detect_leaks=0"}}});
    ASSERT_GT(setup_, 0) << "setup did not start";
  }

  // The ids of the visible windows titled title.
  std::vector<std::string> VisibleWindows(const char* title) {
    std::istringstream listed(XDoTool(display_, {"search", "--onlyvisible", "--name", title}));
    std::vector<std::string> windows;
    for (std::string window; std::getline(listed, window);) windows.push_back(window);
    return windows;
  }

  // The first visible window titled title that is none of not_these, once one shows; "" when
  // none does.
  std::string WaitForWindow(const char* title, const std::vector<std::string>& not_these = {}) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& window : VisibleWindows(title)) {
        if (std::find(not_these.begin(), not_these.end(), window) == not_these.end()) {
          return window;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  // Whether window, titled title, is hidden or gone within a few seconds.
  bool WindowGoes(const char* title, const std::string& window) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<std::string> windows = VisibleWindows(title);
      if (std::find(windows.begin(), windows.end(), window) == windows.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Presses Return on the first visible window titled title that is none of not_these; the
  // window, or "" when none appears.
  std::string PressReturnOnWindow(const char* title,
                                  const std::vector<std::string>& not_these = {}) {
    std::string window = WaitForWindow(title, not_these);
    if (!window.empty()) XDoTool(display_, {"windowfocus", "--sync", window, "key", "Return"});
    return window;
  }

  void ExpectSetupEnds() {
    std::optional<int> status = WaitForExit(setup_, kPatience);
    ASSERT_TRUE(status.has_value()) << "setup did not end";
    EXPECT_NE(*status, -1) << "setup did not exit normally";
    EXPECT_EQ(*status, 0);
  }

  Sandbox sandbox_;
  fs::path folder_;
  std::string display_ = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  pid_t setup_ = -1;
};

TEST_F(SetupSmokeTest, EnterOnTheDialogRegistersPomwinAndEndsSetup) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  StartSetup();
  ASSERT_FALSE(PressReturnOnWindow("Pomrel V1.2 Setup").empty())
      << "no window titled Pomrel V1.2 Setup";
  ExpectSetupEnds();
  std::vector<std::string> lines = progman.Lines(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "carried out: [AddItem(" + folder_.string() + "\\\\Pomwin,Pomrel v1.2)]");
  std::string item = ReadFile(sandbox_.data() / "applications" / "progman" / "Pomrel v1.2" /
                              "Pomrel v1.2.desktop");
  EXPECT_NE(item.find("Exec=\"" + (folder_ / "pomwin").string() + "\"\n"), std::string::npos)
      << item;
}

// A runtime folder that the environment names but that does not exist yet, which Qt makes when
// setup starts: progman, started first, and setup still meet in one folder.
TEST_F(SetupSmokeTest, AMissingRuntimeFolderStillLetsSetupReachProgman) {
  const fs::path missing = sandbox_.root() / "runtime-not-made-yet";
  setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  StartSetup();
  ASSERT_FALSE(PressReturnOnWindow("Pomrel V1.2 Setup").empty());
  ExpectSetupEnds();
  std::vector<std::string> lines = progman.Lines(3);
  ASSERT_EQ(lines.size(), 3u) << "setup did not reach progman";
  EXPECT_EQ(lines[2], "carried out: [AddItem(" + folder_.string() + "\\\\Pomwin,Pomrel v1.2)]");
  EXPECT_TRUE(fs::is_socket(missing / "dde-PROGMAN"));
}

// progman hangs up while OK sends: the dialog has gone, "Disconnected." shows, and once it is
// answered setup ends instead of running on without a window.
TEST_F(SetupSmokeTest, AConversationBrokenDuringOkIsShownAndSetupEndsOnceAnswered) {
  FakeDdeServer progman(
      [](DdeChannel& channel) { FakeDdeServer::Expect(channel, DdeFrameKind::kExecute); },
      "PROGMAN");
  StartSetup();
  std::string frame = PressReturnOnWindow("Pomrel V1.2 Setup");
  ASSERT_FALSE(frame.empty());
  ASSERT_FALSE(PressReturnOnWindow("Pomrel V1.2 Setup", {frame}).empty())
      << "no box for the disconnection";
  ExpectSetupEnds();
}

// An empty answer is a critical error, and the conversation ends with it. The two boxes come one
// after the other: the first closes when it is answered (it is not buried under the second), and
// setup ends once the second is answered.
TEST_F(SetupSmokeTest, TheCriticalErrorAndTheDisconnectionAreShownOneAtATime) {
  FakeDdeServer progman(
      [](DdeChannel& channel) {
        FakeDdeServer::Expect(channel, DdeFrameKind::kExecute);
        const char empty_frame[] = {0, 0, 0, 0, 5};  // a length of zero
        (void)!write(channel.fd(), empty_frame, sizeof empty_frame);
        FakeDdeServer::AwaitHangUp(channel);
      },
      "PROGMAN");
  const char* title = "Pomrel V1.2 Setup";
  StartSetup();
  std::string frame = PressReturnOnWindow(title);
  ASSERT_FALSE(frame.empty());
  std::string first = PressReturnOnWindow(title, {frame});
  ASSERT_FALSE(first.empty()) << "no box for the critical error";
  EXPECT_TRUE(WindowGoes(title, first)) << "the answered box stays, under another";
  ASSERT_FALSE(PressReturnOnWindow(title, {frame, first}).empty())
      << "no box for the disconnection";
  ExpectSetupEnds();
}

}  // namespace
