// The real setup program on a real X server (Xvfb), with progman running: a key press on its
// dialog registers pomwin, and setup ends by itself.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>

#include "progman_process.h"
#include "sandbox.h"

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

TEST(SetupSmokeTest, EnterOnTheDialogRegistersPomwinAndEndsSetup) {
  Sandbox sandbox;
  fs::path folder = fs::canonical(sandbox.root()) / "pomrel";
  Sandbox::MakeProgram(folder / "pomwin");
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  ProgmanProcess progman;
  ASSERT_TRUE(progman.serving());

  QProcess setup;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", QString::fromStdString(x.display()));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  // In a sanitized build: the program keeps its Qt application and X connection until the
  // process ends, which a leak check at exit would count, and the X keyboard library reads
  // strings by length, which strict string checks take for overruns. setup_tests checks setup's
  // own code with every check, in-process.
  environment.insert("ASAN_OPTIONS", "abort_on_error=1:detect_leaks=0");
  setup.setProcessEnvironment(environment);
  setup.setWorkingDirectory(QString::fromStdString(folder.string()));
  setup.setProcessChannelMode(QProcess::ForwardedChannels);
  setup.start(SETUP_PATH, {});
  ASSERT_TRUE(setup.waitForStarted(kPatienceMs));

  std::string window =
      XDoTool(x.display(), {"search", "--sync", "--limit", "1", "--name", "Pomrel V1.2 Setup"});
  ASSERT_FALSE(window.empty()) << "no window titled Pomrel V1.2 Setup";
  XDoTool(x.display(), {"windowfocus", "--sync", QString::fromStdString(window), "key", "Return"});

  ASSERT_TRUE(setup.waitForFinished(kPatienceMs)) << "setup did not end after OK";
  EXPECT_EQ(setup.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(setup.exitCode(), 0);
  std::vector<std::string> lines = progman.Lines(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "carried out: [AddItem(" + folder.string() + "\\Pomwin,Pomrel v1.2)]");
  std::string item = Sandbox::Read(sandbox.data() / "applications" / "progman" / "Pomrel v1.2" /
                                   "Pomrel v1.2.desktop");
  EXPECT_NE(item.find("Exec=\"" + (folder / "pomwin").string() + "\"\n"), std::string::npos)
      << item;
}

}  // namespace
