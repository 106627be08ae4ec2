// The real setup program on a real X server (Xvfb), with progman running or a scripted server in
// its place: a key press on its dialog registers pomwin, and setup ends by itself, also when the
// conversation breaks.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/platform/dde/fake_dde_server.h"
#include "tests/platform/dde/progman_process.h"
#include "tests/platform/dde/sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPatienceMs = 10000;

// An X server of the test's own on a free display, which it reports on its standard output.
class XServer {
 public:
  XServer() {
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (server_.waitForReadyRead(kPatienceMs)) {
      display_ = ":" + server_.readLine().trimmed().toStdString();
    }
  }
  ~XServer() {
    server_.kill();
    server_.waitForFinished();
  }
  const std::string& display() const { return display_; }  // empty when the server did not start

 private:
  QProcess server_;
  std::string display_;
};

// Runs xdotool with arguments on display; its output, or "" when it failed.
std::string XDoTool(const std::string& display, const QStringList& arguments) {
  QProcess tool;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", QString::fromStdString(display));
  tool.setProcessEnvironment(environment);
  tool.start("xdotool", arguments);
  if (!tool.waitForFinished(kPatienceMs) || tool.exitCode() != 0) return {};
  return tool.readAllStandardOutput().trimmed().toStdString();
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
    if (setup_.state() == QProcess::NotRunning) return;
    setup_.kill();
    setup_.waitForFinished();
  }

  void StartSetup() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(x_.display()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // In a sanitized build: the program keeps its Qt application and X connection until the
    // process ends, which a leak check at exit would count, and the X keyboard library reads
    // strings by length, which strict string checks take for overruns. setup_tests checks setup's
    // own code with every check, in-process.
    environment.insert("ASAN_OPTIONS", "abort_on_error=1:detect_leaks=0");
    setup_.setProcessEnvironment(environment);
    setup_.setWorkingDirectory(QString::fromStdString(folder_.string()));
    setup_.setProcessChannelMode(QProcess::ForwardedChannels);
    setup_.start(SETUP_PATH, {});
    ASSERT_TRUE(setup_.waitForStarted(kPatienceMs));
  }

  // Presses Return on the first visible window titled title; false when none appears.
  bool PressReturnOnWindow(const char* title) {
    std::string window = XDoTool(
        x_.display(), {"search", "--sync", "--onlyvisible", "--limit", "1", "--name", title});
    if (window.empty()) return false;
    XDoTool(x_.display(),
            {"windowfocus", "--sync", QString::fromStdString(window), "key", "Return"});
    return true;
  }

  void ExpectSetupEnds() {
    ASSERT_TRUE(setup_.waitForFinished(kPatienceMs)) << "setup did not end";
    EXPECT_EQ(setup_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(setup_.exitCode(), 0);
  }

  Sandbox sandbox_;
  fs::path folder_;
  XServer x_;
  QProcess setup_;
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
  std::string item = Sandbox::Read(sandbox_.data() / "applications" / "progman" / "Pomrel v1.2" /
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
