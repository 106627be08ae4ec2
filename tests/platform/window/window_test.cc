// The window layer as the programs use it: list order, dialogs from templates, the test seam,
// file-dialog results, instance detection, and the MDI frame's menus, routing, enablers and hints.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/window/application.h"
#include "platform/window/dialog.h"
#include "platform/window/file_dialog.h"
#include "platform/window/frame.h"
#include "platform/window/mdi.h"
#include "platform/window/message_box.h"
#include "platform/window/qt_convert.h"
#include "platform/window/resources.h"
#include "platform/window/test_seam.h"
#include "tests/support/advance_widths.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"

namespace {

// Tests mostly run the window layer without a user: the fixture creates the application, registers
// a dialog template, menus and hint strings under fixed ids, and installs an InteractionScript. A
// test queues the dialogs and answers it expects before the blocking call, then reads the result,
// the window state and what the script saw. The real-dialog tests take the script out and drive
// Qt's own widgets from timers that fire inside the modal loop. The frame tests build a main
// window with one menu, a control bar and a status bar, and check how commands travel between
// frame, client and application. In the fixture, members depend on declaration order, the
// application coming first.
constexpr int kTestDialog = 9001;

// Runs after the application exists and before the first dialog or frame asks for one of these
// ids. Commands 810 and 750 occur both in a menu and as a string id, which is how a hint is found
// for them; 701 and 24310 have neither a string nor a handler.
void RegisterTestResources() {
  DialogTemplate dialog;
  dialog.id = kTestDialog;
  dialog.caption = "Test Dialog";
  dialog.cx = 200;
  dialog.cy = 100;
  // The last four numbers of a control are x, y, width and height in dialog units, not pixels;
  // BuildsControlsInDialogUnitsAndReachesThemById converts those of edit 300.
  dialog.controls = {
      {230, ControlKind::kStatic, "label", kStyleNone, 8, 8, 100, 10},
      {300, ControlKind::kEdit, "", kStyleBorder, 40, 24, 80, 12},
      {301, ControlKind::kEdit, "", kStyleBorder | kStylePassword | kStyleUppercase, 40, 40, 80,
       12},
      {310, ControlKind::kCheckBox, "Box", kStyleNone, 8, 56, 60, 12},
      {190, ControlKind::kListBox, "", kStyleSorted | kStyleMultipleSel, 120, 8, 70, 60},
      {IDOK, ControlKind::kButton, "OK", kStyleDefault, 20, 76, 40, 16},
      {IDCANCEL, ControlKind::kButton, "Cancel", kStyleNone, 80, 76, 40, 16},
  };
  Resources().AddDialog(dialog);
  Resources().AddMenu(50, MenuResource{{{"&File", {{"&New", 810}, {"", 0}, {"E&xit", 24310}}},
                                        {"&Window", {{"&Cascade", 24361}, {"C&lose All", 24365}}},
                                        {"&Help", {{"&About...", 319}}}}});
  Resources().AddMenu(51, MenuResource{{{"Options", {{"Add", 750}, {"Nothing", 701}}}}});
  Resources().AddString(810, "Create a new library");
  Resources().AddString(750, "Add a file to the library");
}

class Fixture : public testing::Test {
 protected:
  // The guard takes script_ by name, so script_ must be declared before guard_; members are built
  // in declaration order, whatever the order written here.
  Fixture() : application_("Window Test", 0, nullptr), guard_(script_) { RegisterTestResources(); }
  // Each test using this fixture fails if the script noted a mismatch. The message is evaluated
  // only when the expectation fails, so front() is not called on an empty list.
  ~Fixture() override { EXPECT_TRUE(script_.Failures().empty()) << script_.Failures().front(); }

  // Declared first so that it outlives the script and its guard, which are destroyed in reverse
  // order.
  TApplication application_;
  InteractionScript script_;
  ScopedScript guard_;
};

// --- List box order ---

using ListBoxTest = Fixture;

TEST_F(ListBoxTest, SortsCaseInsensitivelyAndKeepsEqualRowsInArrivalOrder) {
  TWindow owner(nullptr);
  TListBox list(&owner, 1, 0, 0, 100, 100, kStyleSorted);
  // A blank sorts before a digit, so "  3" comes before " 10": the first characters are equal and
  // the second compares ' ' with '1'. "ALPHA 2" and "alpha 2" are equal without case and keep the
  // order in which they were added.
  for (const char* row : {"beta", "ALPHA 2", "Alpha 1", "alpha 2", "  3", " 10", "Beta"})
    list.AddString(row);
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"  3", " 10", "Alpha 1", "ALPHA 2", "alpha 2",
                                                   "beta", "Beta"}));
  // The rows before it are "  3", " 10" and "Alpha 1", so the new equal row gets index 3 and
  // pushes "ALPHA 2" to 4.
  list.AddString("alpha 1");  // a single row lands behind its equal
  // Right-aligned numbers come out in numeric order.
  EXPECT_EQ(list.GetString(3), "alpha 1");
}

TEST_F(ListBoxTest, SelectionFollowsItsRowThroughAddsAndUnsortedListsAppend) {
  TWindow owner(nullptr);
  TListBox list(&owner, 1, 0, 0, 100, 100, kStyleSorted);
  list.AddString("M");
  // M is selected as the only row, at index 0. A and B sort in front of it, so the selection must
  // move to index 2 to stay on M.
  list.SetSelIndex(0);
  list.AddString("A");
  list.AddString("B");
  EXPECT_EQ(list.GetSelIndex(), 2);
  // Deleting the selected row leaves nothing selected (-1); the selection does not pass to a
  // neighbour.
  list.DeleteString(list.GetSelIndex());
  EXPECT_EQ(list.Rows(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(list.GetSelIndex(), -1);

  TListBox lines(&owner, 2, 0, 0, 100, 100, kStyleNone);
  for (const char* row : {"z", "a", "m"}) lines.AddString(row);
  EXPECT_EQ(lines.Rows(), (std::vector<std::string>{"z", "a", "m"}));
}

// --- The fixed-pitch font ---

using FontTest = Fixture;

TEST_F(FontTest, ColumnsLineUpWhateverFixedFontTheMachineDefaultsTo) {
  TWindow owner(nullptr);
  TListBox list(&owner, 1, 0, 0, 100, 100, kStyleNone);
  list.SetFont(TFont{"Courier", 10, 0, 400});
  // AdvanceWidths gathers the different widths, so a size of 1 means that the characters measured
  // are all equally wide.
  EXPECT_EQ(AdvanceWidths(list.Widget()->font()).size(), 1u) << "Courier's columns do not line up";

  // Where the default fixed font is proportional, an installed fixed-pitch one stands in, at the
  // size and weight asked for.
  QFont proportional = QApplication::font();
  proportional.setPointSize(13);
  proportional.setBold(true);
  // If the application's font is itself fixed-pitch, it would be accepted as it is and the
  // replacement could not be seen, so the test is skipped.
  if (AdvanceWidths(proportional).size() == 1) GTEST_SKIP() << "no proportional font installed";
  QFont chosen = FixedPitchFontPreferring(proportional);
  EXPECT_EQ(AdvanceWidths(chosen).size(), 1u) << chosen.family().toStdString();
  EXPECT_EQ(chosen.pointSize(), 13);
  EXPECT_TRUE(chosen.bold());
}

// --- Dialogs from templates ---

class ProbeDialog : public TDialog {
 public:
  // Only the check box gets a handler. IDOK and IDCANCEL are left to the dialog's own behaviour,
  // which closes it with the button's id as the result.
  explicit ProbeDialog(TWindow* parent) : TDialog(parent, kTestDialog) {
    OnCommand(310, [this] { ++box_clicks; });
  }
  // The base set-up runs first; the text set afterwards replaces the template's "label", and the
  // first Inspect step of the test looks for exactly that.
  void SetupWindow() override {
    TDialog::SetupWindow();
    SetDlgItemText(230, "set up");
    Edit(300)->SetTextLimit(5);
  }
  int box_clicks = 0;
};

using DialogTest = Fixture;

TEST_F(DialogTest, BuildsControlsInDialogUnitsAndReachesThemById) {
  ProbeDialog dialog(nullptr);
  // These must be the metrics of the font the dialog is laid out with, as the pixel positions
  // below are derived from them.
  TextMetrics metrics = MetricsOf(TFont{"MS Sans Serif", 0, 0, 400, false, 8});
  script_.ExpectDialog(kTestDialog, {
                                        Inspect([&](TDialog& d) {
                                          EXPECT_EQ(d.GetDlgItemText(230), "set up");
                                          TRect edit = d.Control(300)->GetWindowRect();
                                          // A horizontal unit is a quarter of the average
                                          // character width and a vertical one an eighth of the
                                          // character height. With a width of 6 and a height of
                                          // 13, x is 40 * 6 / 4 = 60, y is 24 * 13 / 8 = 39 and
                                          // the width is 80 * 6 / 4 = 120. Multiplying first keeps
                                          // the rounding to one step.
                                          EXPECT_EQ(edit.x, 40 * metrics.ave_char_width / 4);
                                          EXPECT_EQ(edit.y, 24 * metrics.height / 8);
                                          EXPECT_EQ(edit.w, 80 * metrics.ave_char_width / 4);
                                        }),
                                        TypeText(300, "abcdefgh"),
                                        TypeText(301, "secret1"),
                                        Click(310),
                                        Inspect([](TDialog& d) {
                                          EXPECT_EQ(d.GetDlgItemText(300),
                                                    "abcd");  // a limit of 5 takes 4 characters
                                          // The uppercase style changes the stored text, while the
                                          // password style affects only the display: the text read
                                          // back is not masked.
                                          EXPECT_EQ(d.GetDlgItemText(301), "SECRET1");
                                          EXPECT_TRUE(d.CheckBox(310)->IsChecked());
                                        }),
                                        Click(IDOK),
                                    });
  // The queued steps run in order inside this call, and the last one, Click(IDOK), ends it.
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(dialog.box_clicks, 1);
  EXPECT_EQ(script_.Seen().front().Describe(), "dialog 9001 \"Test Dialog\"");
}

TEST_F(DialogTest, CancelWithoutHandlerClosesAndHandlersCanKeepItOpen) {
  ProbeDialog dialog(nullptr);
  int ok_presses = 0;
  // A handler replaces the closing behaviour of OK. The first press only counts, so the dialog
  // stays open for the Inspect step; the second closes it with 7, which Execute returns in place
  // of IDOK.
  dialog.OnCommand(IDOK, [&] {
    if (++ok_presses == 2) dialog.CloseWindow(7);
  });
  script_.ExpectDialog(
      kTestDialog,
      {Click(IDOK), Inspect([](TDialog& d) { EXPECT_TRUE(d.IsOpen()); }), Click(IDOK)});
  EXPECT_EQ(dialog.Execute(), 7);
  // The same dialog object is run a second time, and Cancel, which has no handler, still closes
  // it.
  script_.ExpectDialog(kTestDialog, {Click(IDCANCEL)});
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
}

// --- The seam itself ---

TEST(SeamTest, NamesWhatTheScriptDidNotExpect) {
  // Built by hand and not from Fixture, whose destructor would fail the test for the very
  // mismatches provoked here.
  TApplication application("Window Test", 0, nullptr);
  RegisterTestResources();
  InteractionScript script;
  ScopedScript guard(script);
  // The message box does not use up this expectation. It is reported as a mismatch and answered
  // with Cancel, and the dialog that follows is still matched against this entry, with its empty
  // list of steps.
  script.ExpectDialog(kTestDialog, {});
  EXPECT_EQ(
      MessageBox(nullptr, "Text", "Caption", MessageBoxIcon::kStop, MessageBoxButtons::kOkCancel),
      IDCANCEL);
  ProbeDialog dialog(nullptr);
  EXPECT_EQ(dialog.Execute(), IDCANCEL);  // opened and left open by an empty script
  // A beep is recorded but needs no expectation, so the failures stay at two.
  MessageBeep(BeepKind::kExclamation);
  ASSERT_EQ(script.Failures().size(), 2u);
  EXPECT_EQ(script.Failures()[0],
            "expected dialog 9001 but message box \"Caption\" (stop): \"Text\" appeared");
  EXPECT_EQ(script.Failures()[1], "dialog 9001 \"Test Dialog\" still open after its script");
  EXPECT_EQ(script.SeenOf(InteractionKind::kBeep).size(), 1u);
}

// --- File dialog results ---

class FileChoiceTest : public Fixture {
 protected:
  FileChoiceTest() { std::filesystem::create_directories(folder_ / "sub"); }
  TemporaryFolder temporary_{"choice"};
  // Refers into temporary_, which must therefore be declared before it.
  const std::filesystem::path& folder_ = temporary_.path();
  // Declared last and so destroyed first: the working directory is moved back before the temporary
  // folder goes away.
  CurrentDirectory back_at_the_end_{std::filesystem::current_path()};  // the dialogs move it
};

TEST_F(FileChoiceTest, OpenFollowsTheFolderAndJoinsSeveralNames) {
  TOpenSaveData data(kFileMustExist | kFileAllowMultiSelect, "All Files (*.*)|*.*");
  std::string sub = (folder_ / "sub").string();
  // Each Execute takes the next entry: the first returns the three files, the second is cancelled.
  script_.ExpectFileDialog({sub + "/a.c", sub + "/b.c", sub + "/c.c"}).ExpectFileDialogCancel();
  TFileOpenDialog dialog(nullptr, data, "Add to Library");
  EXPECT_EQ(dialog.Execute(), IDOK);
  // Several files are joined as the folder followed by the bare names, separated by blanks;
  // chosen_files keeps the full paths.
  EXPECT_EQ(data.file_name, sub + " a.c b.c c.c");
  EXPECT_EQ(data.chosen_files,
            (std::vector<std::string>{sub + "/a.c", sub + "/b.c", sub + "/c.c"}));
  EXPECT_EQ(std::filesystem::current_path(), folder_ / "sub");
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  // A cancelled run leaves the previous choice in data untouched.
  EXPECT_EQ(data.file_name, sub + " a.c b.c c.c");
  EXPECT_EQ(script_.Seen()[0].caption, "Add to Library");
}

TEST_F(FileChoiceTest, NamesWithBlanksStayWholeInTheList) {
  TOpenSaveData data(kFileMustExist | kFileAllowMultiSelect, "All Files (*.*)|*.*");
  std::string sub = (folder_ / "my sources").string();
  std::filesystem::create_directories(sub);
  script_.ExpectFileDialog({sub + "/read me.txt"}).ExpectFileDialog({sub + "/a b.c", sub + "/c.c"});
  TFileOpenDialog dialog(nullptr, data, "Add to Library");
  dialog.Execute();
  // A single file is stored as its full path, without the split into folder and name. With blanks
  // in the names the joined text could not be taken apart again, so chosen_files is the list to
  // rely on.
  EXPECT_EQ(data.file_name, sub + "/read me.txt");
  EXPECT_EQ(data.chosen_files, std::vector<std::string>{sub + "/read me.txt"});
  dialog.Execute();
  EXPECT_EQ(data.chosen_files, (std::vector<std::string>{sub + "/a b.c", sub + "/c.c"}));
  EXPECT_EQ(std::filesystem::current_path(), sub);
}

TEST_F(FileChoiceTest, SaveAppendsTheDefaultExtensionToABareName) {
  TOpenSaveData data(kFileOverwritePrompt | kFileHideReadOnly, "Lib Files (*.lib)|*.lib", "",
                     "POM");
  // "new" has no extension and becomes "new.POM"; "work.lib" has one already and keeps it,
  // although it differs from the default.
  script_.ExpectFileDialog({(folder_ / "new").string()})
      .ExpectFileDialog({(folder_ / "work.lib").string()});
  TFileSaveDialog dialog(nullptr, data, "Create Library");
  dialog.Execute();
  EXPECT_EQ(data.file_name, (folder_ / "new.POM").string());
  dialog.Execute();
  EXPECT_EQ(data.file_name, (folder_ / "work.lib").string());
}

TEST_F(FileChoiceTest, SpecialFilesAreRefusedAndTheDialogComesBack) {
  std::string pipe = (folder_ / "pipe").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& special : {pipe, std::string("/proc/kmsg"), std::string("/dev/zero")}) {
    for (FileDialogKind kind : {FileDialogKind::kOpen, FileDialogKind::kSave}) {
      SCOPED_TRACE(special);
      TOpenSaveData data(kFileMustExist, "All Files (*.*)|*.*");
      // Three interactions for one Execute: the refused choice, the message about it, and the
      // dialog shown again. Cancelling that one ends the loop.
      script_.ExpectFileDialog({special}).ExpectMessageBox().ExpectFileDialogCancel();
      TFileDialog dialog(nullptr, data, "Extract File", kind);
      EXPECT_EQ(dialog.Execute(), IDCANCEL);
      ASSERT_EQ(script_.SeenOf(InteractionKind::kMessageBox).size(), 1u);
      Interaction box = script_.SeenOf(InteractionKind::kMessageBox)[0];
      EXPECT_EQ(box.text, special + "\n is not a plain file: choose another");
      EXPECT_EQ(box.caption, "Extract File");
      EXPECT_EQ(data.file_name, "");
      // Starts the next round with an empty record, as the checks above expect exactly one message
      // box. Assigning in place keeps script_ the same object that the guard was built with.
      script_ = InteractionScript();
    }
  }
}

// The real dialog, driven from a timer as a user would drive it; a dialog that stops reacting
// ends the test program.
class RealFileDialogTest : public FileChoiceTest {
 protected:
  // Without a script, Execute shows the real Qt dialog. The destructor puts the script back before
  // the base class destroys guard_ and script_.
  RealFileDialogTest() { InstallScript(nullptr); }
  ~RealFileDialogTest() override { InstallScript(&script_); }

  // Runs dialog; drive gets the Qt dialog once it is up, and must close it.
  static int Run(TFileDialog& dialog, const std::function<void(QFileDialog&)>& drive) {
    std::atomic<bool> done{false};
    // Waits 300 times 100 ms, so thirty seconds, and ends the process from its own thread because
    // the main thread would be stuck in Execute. _Exit runs no destructors, which might wait on
    // that same thread.
    std::thread watchdog([&done] {
      for (int tenth = 0; tenth < 300 && !done; ++tenth)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!done) {
        std::fprintf(stderr, "the file dialog stopped reacting\n");
        std::_Exit(1);
      }
    });
    // The timer cannot fire before an event loop runs, and the loop is the one Execute starts; by
    // then the dialog is the active modal widget.
    QTimer::singleShot(0, [drive] {
      auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (shown == nullptr) {
        ADD_FAILURE() << "no file dialog";
        return;
      }
      drive(*shown);
    });
    int result = dialog.Execute();
    // Must be set before the join: otherwise the watchdog would run out its time and end the
    // program although the dialog had returned.
    done = true;
    watchdog.join();
    return result;
  }

  // Processes events until ready() holds (at most ten seconds).
  static bool WaitFor(const std::function<bool()>& ready) {
    for (int tries = 0; tries < 1000 && !ready(); ++tries) {
      // Qt reads a folder in the background and delivers the names as events, so sleeping alone
      // would never fill the list. This runs nested in the dialog's own loop.
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
  }

  // The names the dialog lists now, once its folder is read.
  static std::vector<std::string> Listed(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    std::vector<std::string> names;
    // Without the tree view the list is empty, so a wait for a number of names fails and does not
    // crash.
    if (tree == nullptr) return names;
    QAbstractItemModel* model = tree->model();
    // The model may hold other folders too; only the rows below the view's root index belong to
    // the folder on display.
    for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row)
      names.push_back(model->index(row, 0, tree->rootIndex()).data().toString().toStdString());
    return names;
  }

  static void Type(QFileDialog& dialog, const std::string& text) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(text));
    // The key is sent directly and not posted, so when Type returns the dialog has already acted
    // on the name: entered the folder, or accepted the file and closed.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
  }
};

TEST_F(RealFileDialogTest, ListsEveryNameWithItsSizeAndReadsNoFileItLists) {
  WriteFile(folder_ / "Makefile", "all:\n");
  WriteFile(folder_ / "notes", "text without a name that tells its type\n");
  WriteFile(folder_ / "a.c", "int a;\n");
  // The pipe must not show up: the expected list below has the three plain files and "sub" from
  // the fixture, but no "pipe".
  ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  // Non-blocking, so that the reading loop at the end stops once the queue is empty and does not
  // wait for another event.
  int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // Watching starts after the files are written, so the test's own opens are not counted.
  ASSERT_GE(inotify_add_watch(watch, folder_.c_str(), IN_OPEN | IN_ACCESS), 0);

  TOpenSaveData data(kFileMustExist | kFileHideReadOnly, "All Files (*.*)|*.*", folder_.string());
  TFileOpenDialog dialog(nullptr, data, "Add to Library");
  std::vector<std::string> listed;
  int size_width = 0, size_needed = 0;
  int result = Run(dialog, [&](QFileDialog& shown) {
    EXPECT_TRUE(WaitFor([&] { return Listed(shown).size() >= 4; }));
    shown.grab();  // paints every column of every row, as the screen would
    listed = Listed(shown);
    auto* tree = shown.findChild<QTreeView*>("treeView");
    size_width = tree->columnWidth(1);
    // The Size column has to fit its heading as well as the widest size text, so the larger of the
    // two is collected here and in the loop.
    size_needed = tree->header()->sectionSizeHint(1);
    for (int row = 0; row < tree->model()->rowCount(tree->rootIndex()); ++row) {
      QString size = tree->model()->index(row, 1, tree->rootIndex()).data().toString();
      size_needed = std::max(size_needed, tree->fontMetrics().horizontalAdvance(size));
    }
    // A folder of the kernel's files: listing and painting it reads none of them.
    Type(shown, "/proc");
    EXPECT_TRUE(WaitFor([&] { return Listed(shown).size() > 10; }));
    shown.grab();
    shown.reject();
  });
  EXPECT_EQ(result, IDCANCEL);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Makefile", "a.c", "notes", "sub"}));
  EXPECT_GE(size_width, size_needed) << "the Size column is cut";

  std::vector<std::string> touched;
  // The bytes are read as inotify_event structures, so the buffer needs their alignment.
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      // Events without a name concern the watched folder itself, and IN_ISDIR marks subfolders.
      // Listing may open both; only named plain entries count as touched files.
      if (event->len > 0 && (event->mask & IN_ISDIR) == 0) touched.push_back(event->name);
      // Records vary in length: a fixed header followed by len bytes of padded name, and len is 0
      // when there is no name.
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  EXPECT_EQ(touched, std::vector<std::string>{}) << "the dialog opened files it only lists";
}

TEST_F(RealFileDialogTest, DialogsAndMessageBoxesHaveOnlyACloseButton) {
  auto frame_of = [](QWidget* window) {
    Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "the window manager's own buttons";
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  };
  // The timer is set before the blocking call, and its callback must close the window or the call
  // would not return. An ASSERT in it leaves only the callback.
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    frame_of(box);
    box->close();
  });
  MessageBox(nullptr, "text", "Caption", MessageBoxIcon::kExclamation, MessageBoxButtons::kOk);
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    frame_of(dialog);
    static_cast<QDialog*>(dialog)->reject();
  });
  TDialog dialog(nullptr, kTestDialog);
  dialog.Execute();
  TOpenSaveData data(0, "All Files (*.*)|*.*", folder_.string());
  TFileOpenDialog files(nullptr, data, "Open");
  Run(files, [&](QFileDialog& shown) {
    frame_of(&shown);
    shown.reject();
  });
}

TEST_F(RealFileDialogTest, APathTypedIntoTheKernelsFolderLeavesTheDialogWorking) {
  TOpenSaveData data(kFileOverwritePrompt | kFileHideReadOnly, "All Files (*.*)|*.*",
                     folder_.string());
  TFileSaveDialog dialog(nullptr, data, "Extract File");
  int result = Run(dialog, [&](QFileDialog& shown) {
    // Nothing closes the dialog explicitly: the Return key accepts the name. As /proc/a.c does not
    // exist, no question about overwriting comes up.
    Type(shown, "/proc/a.c");
    // Accepted as a name not yet taken; the dialog has answered without waiting on any file.
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(data.file_name, "/proc/a.c");
}

// --- Start-up ---

TEST(InstanceTest, ASecondCopyOfTheSameProgramSeesThePreviousInstance) {
  char program[] = "program";
  char iconic[] = "-iconic";
  char* argv[] = {program, iconic, nullptr};
  {
    TApplication first("Instance Test", 2, argv);
    EXPECT_FALSE(first.HasPreviousInstance());
    EXPECT_EQ(first.CmdShow(), kShowMinNoActive);
    // The count of 1 hides "-iconic", although argv still holds it, so this instance starts with
    // the normal show mode.
    TApplication second("Instance Test", 1, argv);
    EXPECT_TRUE(second.HasPreviousInstance());
    EXPECT_EQ(second.CmdShow(), kShowNormal);
    TApplication other("Other Program", 1, argv);
    EXPECT_FALSE(other.HasPreviousInstance());
  }
  // All earlier instances ended with the block, and the mark they left ended with them, so the
  // name is free again.
  TApplication again("Instance Test", 1, argv);
  EXPECT_FALSE(again.HasPreviousInstance());
}

// --- MDI frame ---

class CountingChild : public TMDIChild {
 public:
  // The counter belongs to the client and not to the child, so that a test can still read it after
  // the child is gone.
  CountingChild(TMDIClient& client, int* cleanups)
      : TMDIChild(client, "Child"), cleanups_(cleanups) {
    Attr.w = 200;
    Attr.h = 100;
  }

 protected:
  void Paint(TDC& dc) override { dc.TextOut(20, 20, "Header: one "); }
  void CleanupWindow() override { ++*cleanups_; }

 private:
  int* cleanups_;
};

class Client : public TMDIClient {
 public:
  Client() {
    // Command 750 is handled here and 810 in the application, so a button or menu item of the
    // frame has to be routed to either place.
    OnCommand(750, [this] { ++adds; });
  }
  int adds = 0;
  int cleanups = 0;

 protected:
  TMDIChild* InitChild() override { return new CountingChild(*this, &cleanups); }
};

class FrameTest : public Fixture {
 protected:
  FrameTest() {
    client_ = new Client;
    frame_ = new TDecoratedMDIFrame("Frame", 50, *client_, true);
    // After the menu id come the numbers of pop-ups in six groups. Here 1, 0, 0, 0, 1, 1 puts File
    // in the first, Window in the fifth and Help in the sixth, which adds up to the three pop-ups
    // of menu 50.
    frame_->SetMenuDescr(TMenuDescr(50, 1, 0, 0, 0, 1, 1));
    bar_ = new TControlBar(*frame_, TFont{"MS Sans Serif", 0, 0, 400, false, 10});
    bar_->SetHintMode(HintMode::kEnterHints);
    bar_->Insert(new TButtonGadget(0, 810));
    bar_->Insert(new TSeparatorGadget(6));
    bar_->Insert(new TButtonGadget(0, 750));
    frame_->Insert(*bar_, DecorationPlace::kTop);
    status_ = new TStatusBar(*frame_, true, kModeCapsLock | kModeNumLock | kModeOvertype, TFont{});
    frame_->Insert(*status_, DecorationPlace::kBottom);
    application_.SetMainWindow(frame_);
    application_.OnCommand(810, [this] { ++news_; });
    // Comes last, when the main window, its bars and the command handlers are in place.
    application_.Start();
  }
  ~FrameTest() override {
    // The bars are deleted here, while application_, a member of the base class, still exists.
    delete bar_;
    delete status_;
  }
  TMDIChild* OpenChild() {
    TMDIChild* child = client_->CreateChild();
    // The child's single pop-up is in the fourth group, which is empty in the frame's menu, so
    // "Options" lands after File and before Window.
    child->SetMenuDescr(TMenuDescr(51, 0, 0, 0, 1, 0, 0));
    TApplication::PumpWaitingMessages();
    return child;
  }

  Client* client_;
  TDecoratedMDIFrame* frame_;
  TControlBar* bar_;
  TStatusBar* status_;
  int news_ = 0;
};

TEST_F(FrameTest, MergesTheActiveChildsMenuBetweenFileAndWindow) {
  EXPECT_EQ(frame_->MenuBarTitles(), (std::vector<std::string>{"&File", "&Window", "&Help"}));
  TMDIChild* child = OpenChild();
  EXPECT_EQ(frame_->MenuBarTitles(),
            (std::vector<std::string>{"&File", "Options", "&Window", "&Help"}));
  child->CloseWindow();
  TApplication::PumpWaitingMessages();
  EXPECT_EQ(frame_->MenuBarTitles(), (std::vector<std::string>{"&File", "&Window", "&Help"}));
  // Closing the child runs its clean-up exactly once, and its menu leaves the bar with it.
  EXPECT_EQ(client_->cleanups, 1);
  EXPECT_TRUE(client_->Children().empty());
}

TEST_F(FrameTest, RoutesCommandsAndDisablesThoseWithoutHandler) {
  // The separator between the two buttons is listed as command 0.
  EXPECT_EQ(frame_->ButtonCommands(), (std::vector<int>{810, 0, 750}));
  EXPECT_TRUE(frame_->MenuItemEnabled(810));
  EXPECT_TRUE(frame_->ButtonEnabled(750));
  EXPECT_FALSE(frame_->MenuItemEnabled(24310));  // no handler anywhere
  EXPECT_FALSE(frame_->MenuItemEnabled(24365));  // Close All without children
  frame_->ChooseMenuItem(810);
  frame_->PressButton(750);
  EXPECT_EQ(news_, 1);
  EXPECT_EQ(client_->adds, 1);
  OpenChild();
  frame_->OpenMenu("Options");
  // 701 comes from the child's merged menu, but neither child, client, frame nor application
  // handles it, so it stays disabled.
  EXPECT_FALSE(frame_->MenuItemEnabled(701));
  EXPECT_TRUE(frame_->MenuItemEnabled(24365));
  frame_->ChooseMenuItem(24365);
  TApplication::PumpWaitingMessages();
  EXPECT_TRUE(client_->Children().empty());
  EXPECT_EQ(client_->cleanups, 1);
}

TEST_F(FrameTest, ShowsPromptsForMenuItemsAndButtonsAndPaintsChildren) {
  frame_->HoverMenuItem(810);
  // The hint is the string registered under the command's own number, for a menu item and for a
  // button alike.
  EXPECT_EQ(frame_->StatusText(), "Create a new library");
  frame_->HoverButton(750);
  EXPECT_EQ(frame_->StatusText(), "Add a file to the library");
  EXPECT_EQ(status_->Indicators(), (std::vector<std::string>{"CAPS", "NUM", "OVR"}));
  TMDIChild* child = OpenChild();
  EXPECT_EQ(child->PaintedTexts(), (std::vector<std::string>{"Header: one "}));
}

}  // namespace
