// Starts the real pomwin on a real X server (run under tests/support/with_x_server.sh): its main
// window "Pomrel" is mapped, and a second copy is refused with "Pomrel is already running" and
// leaves no window.
#include <gtest/gtest.h>
// Before Xlib, whose macros (Status) would rename the engine's members.
#include "engine/library.h"
// After gtest: Xlib defines macros (None, Bool, Status) that gtest's headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

namespace {

std::string pomwin_path;

struct TopWindow {
  Window window;
  std::string name;
  long pid;
  bool mapped;
};

// The first value of window's property of the given type, or fallback when it has none.
long FirstValue(Display* display, Window window, Atom property, Atom type, long fallback) {
  Atom actual_type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long value = fallback;
  if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual_type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    if (count >= 1) value = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return value;
}

long PidOf(Display* display, Window window) {
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return -1;
  return FirstValue(display, window, pid_atom, XA_CARDINAL, -1);
}

std::vector<TopWindow> TopWindows(Display* display) {
  std::vector<TopWindow> result;
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
    return result;
  for (unsigned int i = 0; i < count; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    XFetchName(display, children[i], &name);
    result.push_back({children[i], name ? name : "", PidOf(display, children[i]),
                      attributes.map_state == IsViewable});
    if (name != nullptr) XFree(name);
  }
  if (children != nullptr) XFree(children);
  return result;
}

// The mapped window named name of process pid, once it shows up (within 30 seconds: a sanitized
// build on a busy machine starts slowly).
std::optional<Window> WaitForWindow(Display* display, const std::string& name, pid_t pid) {
  for (int tries = 0; tries < 300; ++tries) {
    for (const TopWindow& window : TopWindows(display)) {
      if (window.mapped && window.name == name && window.pid == pid) return window.window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

int MappedWindowsOf(Display* display, pid_t pid) {
  int mapped = 0;
  for (const TopWindow& window : TopWindows(display)) mapped += window.mapped && window.pid == pid;
  return mapped;
}

pid_t Start(const std::filesystem::path& folder, const std::string& error_file,
            const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> command = {pomwin_path};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // In a sanitized build: the program keeps its Qt application and X connection until the
  // process ends, which a leak check at exit would count, and the X keyboard library reads
  // strings by length, which strict string checks take for overruns. The in-process pomwin
  // tests check pomwin's own code with every check.
  return StartProgram(command,
                      {.folder = folder.string(),
                       .environment = {{"ASAN_OPTIONS", "abort_on_error=1:detect_leaks=0"}},
                       .err_file = error_file});
}

// How long a program is given to end.
constexpr std::chrono::seconds kExitPatience(10);
constexpr std::chrono::milliseconds kNoPatience(0);

void Close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// Windows come and go while the tree is read; a window gone in between is no error here.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The display, waited for a few seconds: under load the server may still be starting.
Display* OpenDisplay() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return nullptr;
}

// The display (X errors ignored: windows may vanish while they are examined) and the processes a
// test started; whatever happens, the processes end and the display closes.
struct Session {
  Session() : display(OpenDisplay()) { XSetErrorHandler(IgnoreError); }
  Display* display;
  std::vector<pid_t> started;
  ~Session() {
    for (pid_t pid : started) {
      if (WaitForExit(pid, kNoPatience)) continue;  // ended and reaped already
      kill(pid, SIGTERM);
      if (!WaitForExit(pid, kExitPatience)) kill(pid, SIGKILL);
    }
    if (display != nullptr) XCloseDisplay(display);
  }
};

TEST(SmokeTest, MainWindowIsMappedAndASecondCopyIsRefused) {
  TemporaryFolder temporary("pomwin-smoke");  // outlives the session's processes
  const std::filesystem::path& folder = temporary.path();
  Session session;
  Display* display = session.display;
  ASSERT_NE(display, nullptr) << "no X server (run under tests/support/with_x_server.sh)";
  std::filesystem::create_directories(folder / "runtime");
  std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");

  pid_t first = Start(folder, (folder / "first.err").string());
  session.started.push_back(first);
  ASSERT_TRUE(WaitForWindow(display, "Pomrel", first).has_value())
      << "main window \"Pomrel\" never mapped";

  pid_t second = Start(folder, (folder / "second.err").string());
  session.started.push_back(second);
  std::optional<Window> box = WaitForWindow(display, "Pomrel", second);
  ASSERT_TRUE(box.has_value()) << "the second copy showed no box";
  EXPECT_EQ(MappedWindowsOf(display, second), 1);
  EXPECT_NE(ReadFile((folder / "second.err").string()).find("Pomrel is already running"),
            std::string::npos);
  Close(display, *box);
  EXPECT_EQ(WaitForExit(second, kExitPatience), std::optional<int>(255));  // -1
  EXPECT_EQ(MappedWindowsOf(display, first), 1);
}

// The client window named name of process pid anywhere in the tree (a window manager puts it in a
// frame of its own), mapped or not.
std::optional<Window> FindClient(Display* display, Window under, const std::string& name,
                                 pid_t pid) {
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, under, &root_return, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* window_name = nullptr;
    XFetchName(display, children[i], &window_name);
    if (window_name != nullptr && name == window_name && PidOf(display, children[i]) == pid)
      found = children[i];
    if (window_name != nullptr) XFree(window_name);
    if (!found) found = FindClient(display, children[i], name, pid);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The ICCCM state the window manager gave window: 1 normal, 3 iconic, 0 none yet.
long WmState(Display* display, Window window) {
  Atom state_atom = XInternAtom(display, "WM_STATE", False);
  return FirstValue(display, window, state_atom, state_atom, 0);
}

// Whether a window manager has taken the screen (it names its check window on the root), waited
// for as long as a slow start takes.
bool WaitForWindowManager(Display* display) {
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  for (int tries = 0; tries < 300; ++tries) {
    if (FirstValue(display, DefaultRootWindow(display), check, XA_WINDOW, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Under a real window manager, -iconic starts the main window minimized (iconic), and without it
// the window is an ordinary, shown one.
TEST(SmokeTest, IconicStartsMinimizedUnderAWindowManager) {
  Session session;
  Display* display = session.display;
  ASSERT_NE(display, nullptr) << "no X server (run under tests/support/with_x_server.sh)";
  pid_t manager = StartProgram({"openbox"}, {.err_file = "/dev/null"});
  session.started.push_back(manager);
  ASSERT_TRUE(WaitForWindowManager(display) && !WaitForExit(manager, kNoPatience))
      << "openbox did not start (is it installed?)";

  for (bool iconic : {true, false}) {
    SCOPED_TRACE(iconic ? "-iconic" : "no argument");
    TemporaryFolder temporary("pomwin-iconic");
    const std::filesystem::path& folder = temporary.path();
    std::filesystem::create_directories(folder / "runtime");
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    std::vector<std::string> arguments;
    if (iconic) arguments.push_back("-iconic");
    pid_t program = Start(folder, (folder / "err").string(), arguments);
    session.started.push_back(program);
    long state = 0;
    std::optional<Window> main;
    for (int tries = 0; tries < 300 && state == 0; ++tries) {
      main = FindClient(display, DefaultRootWindow(display), "Pomrel", program);
      if (main) state = WmState(display, *main);
      if (state == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(main.has_value()) << "no main window \"Pomrel\"";
    // The state the program asks for may follow the first one the window manager gives: waited
    // for, so a slow machine is no failure and a wrong state is one.
    const long expected = iconic ? 3 : 1;
    for (int tries = 0; tries < 300 && state != expected; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      state = WmState(display, *main);
    }
    EXPECT_EQ(state, expected);
    kill(program, SIGTERM);
    WaitForExit(program, kExitPatience);
  }
}

// xdotool's keys, as a user types them, to the window that has the focus.
void Keys(Window window, const std::vector<std::string>& keys) {
  std::vector<std::string> command = {"xdotool", "windowactivate", "--sync",
                                      std::to_string(window)};
  RunProgram(command, {.err_file = "/dev/null"});
  for (const std::string& key : keys) {
    RunProgram({"xdotool", "key", "--clearmodifiers", key}, {.err_file = "/dev/null"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

// The mapped window named name of pid, wherever the window manager put it.
std::optional<Window> WaitForClient(Display* display, const std::string& name, pid_t pid) {
  for (int tries = 0; tries < 100; ++tries) {
    std::optional<Window> found = FindClient(display, DefaultRootWindow(display), name, pid);
    XWindowAttributes attributes;
    if (found && XGetWindowAttributes(display, *found, &attributes) &&
        attributes.map_state == IsViewable)
      return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

int WidthOf(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  return attributes.width;
}

// A dialog for the window manager: typed as a dialog, transient for a window of the program.
void ExpectDialogWindow(Display* display, Window window, const char* what) {
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  EXPECT_EQ(FirstValue(display, window, type, XA_ATOM, 0), static_cast<long>(dialog)) << what;
  Window owner = 0;
  EXPECT_TRUE(XGetTransientForHint(display, window, &owner) && owner != 0) << what;
}

// Whether the process holds the file open.
bool HoldsOpen(pid_t pid, const std::filesystem::path& file) {
  std::error_code error;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (std::filesystem::read_symlink(fd.path(), error) == file) return true;
  }
  return false;
}

// Under openbox: with a 250-character library path no window is wider than the screen; every
// dialog is a dialog transient for the program, and minimising the modal About box leaves the
// program shown; Alt and a letter open the Options menu; Ctrl+F4 closes the library window.
TEST(SmokeTest, DialogsKeysAndLongPathsUnderAWindowManager) {
  TemporaryFolder temporary("pomwin-smoke-wm");
  const std::filesystem::path& folder = temporary.path();
  Session session;
  Display* display = session.display;
  ASSERT_NE(display, nullptr) << "no X server (run under tests/support/with_x_server.sh)";
  pid_t manager = StartProgram({"openbox"}, {.err_file = "/dev/null"});
  ASSERT_GT(manager, 0);
  session.started.push_back(manager);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_FALSE(WaitForExit(manager, kNoPatience)) << "openbox did not start (is it installed?)";
  std::filesystem::create_directories(folder / "runtime");
  std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");
  std::filesystem::path deep = folder;
  while (deep.string().size() < 240) deep /= std::string(40, 'p');
  std::filesystem::create_directories(deep);
  std::filesystem::path library = deep / "long.lib";
  ASSERT_EQ(LIBRARY::Create(library.c_str(), "Long", nullptr), Result::kOk);
  ASSERT_GE(library.string().size(), 250u);

  pid_t program = Start(folder, (folder / "err").string(), {library.string()});
  ASSERT_GT(program, 0);
  session.started.push_back(program);
  std::optional<Window> main = WaitForClient(display, "Pomrel", program);
  ASSERT_TRUE(main) << ReadFile((folder / "err").string());
  int screen = DisplayWidth(display, DefaultScreen(display));
  EXPECT_LE(WidthOf(display, *main), screen);
  ASSERT_TRUE(HoldsOpen(program, library));

  // Options, Info (its last item): the dialog fits the screen.
  Keys(*main, {"alt+o", "Up", "Return"});
  std::optional<Window> info = WaitForClient(display, "Library Information", program);
  ASSERT_TRUE(info);
  EXPECT_LE(WidthOf(display, *info), screen);
  ExpectDialogWindow(display, *info, "Library Information");
  Keys(*info, {"Escape"});

  // About: minimising it leaves the program and the box shown.
  Keys(*main, {"alt+h", "a"});
  std::optional<Window> about = WaitForClient(display, "About Pomrel", program);
  ASSERT_TRUE(about);
  ExpectDialogWindow(display, *about, "About");
  RunProgram({"xdotool", "windowminimize", std::to_string(*about)}, {.err_file = "/dev/null"});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(WmState(display, *main), 1) << "the program was hidden";
  EXPECT_EQ(WmState(display, *about), 1) << "the modal box was hidden";
  Keys(*about, {"Return"});

  // Ctrl+F4 closes the library window, and with it the library.
  Keys(*main, {"ctrl+F4"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(HoldsOpen(program, library));
  kill(program, SIGTERM);
  WaitForExit(program, kExitPatience);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) pomwin_path = argv[1];
  return RUN_ALL_TESTS();
}
