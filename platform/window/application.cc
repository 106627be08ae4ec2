#include "platform/window/application.h"

#include <sys/file.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QProxyStyle>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/runtime/runtime_folder.h"
#include "platform/window/frame.h"

namespace {

TApplication* current_application = nullptr;

// Qt's own style, except that a disabled menu item can be highlighted too, so its prompt shows in
// the status bar as the old platform's did.
class ProgramStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// Qt needs its argument count to outlive the application object; one Qt application serves the
// whole process and is never destroyed (it would outlive the statics its destructor reaches).
QApplication& QtApplication(int argc, char** argv) {
  static int qt_argc = 1;
  static char program_name[] = "program";
  static char* qt_argv[] = {program_name, nullptr};
  if (QApplication::instance() == nullptr) {
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) qt_argv[0] = argv[0];
    new QApplication(qt_argc, qt_argv);
    QApplication::setStyle(new ProgramStyle);
  }
  return *static_cast<QApplication*>(QApplication::instance());
}

// The lock file of a program, or nullopt when the user has no private runtime folder.
std::optional<std::string> LockName(const std::string& application_name) {
  auto folder = PrivateRuntimeFolder();
  if (!folder) return std::nullopt;
  std::string name;
  for (char c : application_name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return *folder + "/" + name + ".instance.lock";
}

}  // namespace

struct TApplication::Idle {
  QMetaObject::Connection connection;
  bool running = false;
};

TApplication::TApplication(std::string name, int argc, char** argv)
    : name_(std::move(name)), cmd_show_(kShowNormal), idle_(std::make_unique<Idle>()) {
  QtApplication(argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-iconic") == 0)
      cmd_show_ = kShowMinNoActive;
    else
      arguments_.push_back(argv[i]);
  }
  if (auto lock = LockName(name_)) lock_fd_ = OpenPrivateFile(*lock);
  if (lock_fd_ >= 0 && flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    previous_instance_ = true;
    close(lock_fd_);
    lock_fd_ = -1;
  }
  current_application = this;
  idle_->connection =
      QObject::connect(QAbstractEventDispatcher::instance(),
                       &QAbstractEventDispatcher::aboutToBlock, [this] { EnableCommands(); });
}

TApplication::~TApplication() {
  QObject::disconnect(idle_->connection);
  delete main_window_;
  main_window_ = nullptr;
  if (lock_fd_ >= 0) close(lock_fd_);
  if (current_application == this) current_application = nullptr;
}

TApplication* TApplication::Current() { return current_application; }

void TApplication::Start() {
  InitMainWindow();
  if (main_window_ != nullptr) main_window_->ShowMain(cmd_show_);
  EnableCommands();
  MainWindowShown();
  EnableCommands();
}

int TApplication::Run() {
  Start();
  if (main_window_ == nullptr) return 0;
  return QApplication::exec();
}

void TApplication::PostQuit(int status) { QApplication::exit(status); }

void TApplication::EnableCommands() {
  if (main_window_ == nullptr || idle_->running) return;
  idle_->running = true;
  main_window_->EnableCommands();
  idle_->running = false;
}

void TApplication::PumpWaitingMessages() {
  for (int round = 0; round < 3; ++round) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  if (current_application != nullptr) current_application->EnableCommands();
}
