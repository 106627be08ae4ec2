// The real setup program on a real X server (Xvfb), with progman running or a scripted server in
// its place: a key press on its dialog registers pomwin, and setup ends by itself, also when the
// conversation breaks.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/platform/dde/fake_dde_server.h"
#include "tests/platform/dde/progman_process.h"
#include "tests/platform/dde/sandbox.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience(10);

// An X server of the test's own on a free display, which it writes (-displayfd) to a file.
class XServer {
 public:
  XServer() {
    std::string reported = (folder_.path() / "display").string();
    server_ =
        StartProgram({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                     {.out_file = reported, .err_file = "/dev/null"});
    for (auto deadline = Clock::now() + kPatience; server_ > 0 && Clock::now() < deadline;) {
      std::string number = ReadFile(reported);
      if (number.ends_with('\n')) {
        display_ = ":" + number.substr(0, number.size() - 1);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~XServer() {
    if (server_ <= 0) return;
    kill(server_, SIGKILL);
    WaitForExit(server_);
  }
  const std::string& display() const { return display_; }  // empty when the server did not start

 private:
  TemporaryFolder folder_{"xvfb"};
  pid_t server_ = -1;
  std::string display_;
};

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
    ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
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
                           .environment = {{"DISPLAY", x_.display()},
                                           {"QT_QPA_PLATFORM", "xcb"},
                                           {"ASAN_OPTIONS", "abort_on_error=1:detect_leaks=0"}}});
    ASSERT_GT(setup_, 0) << "setup did not start";
  }

  // Presses Return on the first visible window titled title; false when none appears.
  bool PressReturnOnWindow(const char* title) {
    std::string window = XDoTool(
        x_.display(), {"search", "--sync", "--onlyvisible", "--limit", "1", "--name", title});
    if (window.empty()) return false;
    XDoTool(x_.display(), {"windowfocus", "--sync", window, "key", "Return"});
    return true;
  }

  void ExpectSetupEnds() {
    std::optional<int> status = WaitForExit(setup_, kPatience);
    ASSERT_TRUE(status.has_value()) << "setup did not end";
    EXPECT_NE(*status, -1) << "setup did not exit normally";
    EXPECT_EQ(*status, 0);
  }

  Sandbox sandbox_;
  fs::path folder_;
  XServer x_;
  pid_t setup_ = -1;
};

TEST_F(SetupSmokeTest, EnterOnTheDialogRegistersPomwinAndEndsSetup) {
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());
  StartSetup();
  ASSERT_TRUE(PressReturnOnWindow("Pomrel V1.2 Setup")) << "no window titled Pomrel V1.2 Setup";
  ExpectSetupEnds();
  std::vector<std::string> lines = progman.Lines(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "carried out: [AddItem(" + folder_.string() + "\\Pomwin,Pomrel v1.2)]");
  std::string item = ReadFile(sandbox_.data() / "applications" / "progman" / "Pomrel v1.2" /
                              "Pomrel v1.2.desktop");
  EXPECT_NE(item.find("Exec=\"" + (folder_ / "pomwin").string() + "\"\n"), std::string::npos)
      << item;
}

// progman hangs up while OK sends: the dialog has gone, "Disconnected." shows, and once it is
// answered setup ends instead of running on without a window.
TEST_F(SetupSmokeTest, AConversationBrokenDuringOkIsShownAndSetupEndsOnceAnswered) {
  FakeDdeServer progman(
      [](DdeChannel& channel) { FakeDdeServer::Expect(channel, DdeFrameKind::kExecute); },
      "PROGMAN");
  StartSetup();
  ASSERT_TRUE(PressReturnOnWindow("Pomrel V1.2 Setup"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the dialog closes, the box comes
  ASSERT_TRUE(PressReturnOnWindow("Pomrel V1.2 Setup")) << "no box for the disconnection";
  ExpectSetupEnds();
}

}  // namespace
