// Library windows: at most one groups and classes window, one members window per group or class,
// the window tree and its closing rules, maximized inheritance and the sorted order of rows.
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

#include "platform/window/qt_convert.h"
#include "tests/win/pomwin_fixture.h"

namespace {

class WindowsTest : public PomwinTest {
 protected:
  // A library with two groups and a class, opened.
  void OpenGroupedLibrary() {
    std::string path =
        MakeLibrary("work.lib", {{"b.c", "b\n"}, {"a.c", "a\n"}, {"a.c", "a2\n"}, {"c.c", "c\n"}});
    {
      LIBRARY library(path.c_str(), "r+b");
      char work[] = "WORK", tools[] = "TOOLS", rel[] = "REL1";
      library.AddGroup(work, "Sources");
      library.AddGroup(tools, "Tools");
      library.AddClass(rel, "Release");
      char g1[] = "WORK", m1[] = "A.C";
      library.AddToGroup(m1, g1);
      char g2[] = "TOOLS", m2[] = "C.C";
      library.AddToGroup(m2, g2);
    }
    OpenLibrary(path);
  }
  quorinMDIChild* ShowMembersOf(const char* group) {
    theApp->groups_window->SetFocus();
    SelectRow(group);
    Command(kCmShowGroupMembers);
    return Active();
  }
  quorinMDIChild* View(quorinMDIChild* from, const char* row) {
    from->SetFocus();
    SelectRow(row);
    Command(kCmView);
    return Active();
  }
};

TEST_F(WindowsTest, GroupsWindowExistsOnceAndIsRefreshedByASecondGroups) {
  OpenGroupedLibrary();
  quorinMDIChild* library = Active();
  Command(kCmShowGroups);
  quorinMDIChild* groups = Active();
  EXPECT_EQ(groups->Title(), "Library Groups");
  EXPECT_EQ(groups->Owner(), library);
  std::vector<std::string> rows = groups->List().Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 18), "TOOLS        Tools");
  EXPECT_EQ(rows[1].substr(0, 20), "WORK         Sources");
  for (const std::string& row : rows) {
    EXPECT_GE(row.size(), 48u);
    EXPECT_EQ(row.find_first_not_of(' ', 20), std::string::npos);  // blanks after the description
  }
  EXPECT_EQ(groups->PaintedTexts().size(), 1u);  // only the "Library: " line
  {
    LIBRARY* open = theApp->library.get();
    char name[] = "ALPHA";
    open->AddGroup(name, "New");
  }
  groups->ShowWindow(kShowMinimized);
  library->SetFocus();
  Command(kCmShowGroups);
  EXPECT_EQ(Windows().size(), 2u);
  EXPECT_EQ(Active(), groups);
  EXPECT_FALSE(groups->IsIconic());
  EXPECT_EQ(groups->List().GetCount(), 3);
  EXPECT_EQ(groups->List().GetString(0).substr(0, 5), "ALPHA");
}

TEST_F(WindowsTest, MembersWindowIsOpenedOncePerGroup) {
  OpenGroupedLibrary();
  Command(kCmShowGroups);
  quorinMDIChild* work = ShowMembersOf("WORK");
  EXPECT_EQ(work->Title(), "Library Group Members");
  EXPECT_EQ(work->group_name, "WORK");
  EXPECT_EQ(work->Owner(), theApp->groups_window);
  std::vector<std::string> painted = work->PaintedTexts();
  ASSERT_EQ(painted.size(), 2u);
  EXPECT_EQ(painted[1], "Group: WORK ");
  EXPECT_EQ(work->List().Rows(), (std::vector<std::string>{"A.C            2      3 N/A"}));
  // The library window's list starts one line lower, its groups window's one line higher.
  EXPECT_LT(theApp->groups_window->List().GetWindowRect().y, work->List().GetWindowRect().y);
  EXPECT_LT(work->List().GetWindowRect().y, theApp->library_window->List().GetWindowRect().y);

  work->List().ClearList();  // a refill would show again
  quorinMDIChild* again = ShowMembersOf("WORK ");
  EXPECT_EQ(again, work);
  EXPECT_EQ(work->List().GetCount(), 0);  // focused, not refilled
  quorinMDIChild* tools = ShowMembersOf("TOOLS");
  EXPECT_NE(tools, work);
  EXPECT_EQ(Windows().size(), 4u);
}

TEST_F(WindowsTest, ClosingTheLibraryWindowClosesAllButItsOwnViews) {
  OpenGroupedLibrary();
  quorinMDIChild* library = Active();
  quorinMDIChild* own_view = View(library, "B.C");
  Command(kCmShowGroups);  // not enabled: a member view is active
  EXPECT_EQ(theApp->groups_window, nullptr);
  library->SetFocus();
  Command(kCmShowGroups);
  quorinMDIChild* work = ShowMembersOf("WORK");
  quorinMDIChild* work_view = View(work, "A.C");
  library->SetFocus();
  Command(kCmShowClasses);
  SelectRow("REL1");
  Command(kCmShowClassMembers);
  EXPECT_EQ(Windows().size(), 7u);
  EXPECT_EQ(work_view->Owner(), work);
  EXPECT_EQ(own_view->Owner(), library);

  library->CloseWindow();
  TApplication::PumpWaitingMessages();
  EXPECT_FALSE(theApp->HasLibrary());
  EXPECT_EQ(theApp->groups_window, nullptr);
  EXPECT_EQ(theApp->classes_window, nullptr);
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_EQ(Windows()[0], own_view);
  EXPECT_EQ(own_view->Owner(), nullptr);
  EXPECT_TRUE(theApp->frame->ButtonEnabled(kCmOpenLibrary));
  // Extract from the view that stayed would need the library that has gone.
  EXPECT_EQ(Active(), own_view);
  EXPECT_FALSE(theApp->frame->ButtonEnabled(kCmExtract));
  Command(kCmExtract);
  EXPECT_TRUE(script_.SeenOf(InteractionKind::kFileDialog).size() == 1u);  // only the Open dialog
}

TEST_F(WindowsTest, ClosingAMembersWindowClosesItsViewsOnly) {
  OpenGroupedLibrary();
  Command(kCmShowGroups);
  quorinMDIChild* work = ShowMembersOf("WORK");
  View(work, "A.C");
  quorinMDIChild* tools = ShowMembersOf("TOOLS");
  quorinMDIChild* tools_view = View(tools, "C.C");
  work->CloseWindow();
  TApplication::PumpWaitingMessages();
  EXPECT_EQ(Windows().size(), 4u);  // library, groups, TOOLS and its view
  EXPECT_EQ(theApp->groups_window->Dependents(), (std::vector<quorinMDIChild*>{tools}));
  EXPECT_EQ(tools_view->Owner(), tools);
  theApp->groups_window->CloseWindow();
  TApplication::PumpWaitingMessages();
  EXPECT_EQ(Windows().size(), 1u);
  EXPECT_TRUE(theApp->HasLibrary());
}

TEST_F(WindowsTest, ALongLibraryPathWidensTheWindow) {
  std::string long_folder = std::string(120, 'd');
  std::filesystem::create_directories(folder_ / long_folder);
  std::string long_path = (folder_ / long_folder / "b.lib").string();
  std::filesystem::copy_file(MakeLibrary("a.lib", {{"a.c", "a\n"}}), long_path);
  std::string short_path = "a.lib";         // in the current folder
  TextMetrics header = FixedFontMetrics();  // the font the header lines are painted in
  int list_width = (51 + 3) * 8;
  OpenLibrary(short_path);
  ASSERT_LT(static_cast<int>(("Library: " + short_path + " ").size()) * header.ave_char_width + 60,
            40 + list_width);
  EXPECT_EQ(Active()->Attr.w, 40 + list_width);
  EXPECT_EQ(Active()->List().GetWindowRect().w, list_width);
  Command(24365);
  OpenLibrary(long_path);
  std::string first_line = "Library: " + long_path + " ";
  // The whole line fits in the window, after the margin it is painted at, with 40 to spare, as
  // far as the screen allows.
  QFontMetrics painted(FixedPitchFont());
  int whole = 60 + painted.horizontalAdvance(QString::fromStdString(first_line));
  int screen = ScreenWorkWidth();
  EXPECT_EQ(Active()->Canvas()->width(), std::min(whole, screen - 80));
  EXPECT_EQ(Active()->HeaderLines()[0], first_line);
}

// A path wider than the screen: no window is wider than the screen, the path is shortened in its
// middle keeping the file name, the whole path shows on hover, and a dialog that grows lays its
// icon, line and buttons out again.
TEST_F(WindowsTest, APathWiderThanTheScreenIsShortenedInItsMiddle) {
  std::filesystem::path deep = folder_;
  for (int i = 0; i < 5; ++i) deep /= std::string(48, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  std::string path = (deep / "b.lib").string();
  ASSERT_GT(path.size(), 250u);
  std::filesystem::copy_file(MakeLibrary("a.lib", {{"a.c", "a\n"}}), path);
  OpenLibrary(path);
  int screen = ScreenWorkWidth();
  EXPECT_LE(Active()->Canvas()->parentWidget()->width(), screen);
  script_.ExpectDialog(kDlgLibraryInfo, {Inspect([&](TDialog& d) {
                                           QWidget* dialog = d.Widget();
                                           EXPECT_LE(dialog->width(), screen);
                                           auto* label = qobject_cast<QLabel*>(
                                               d.Control(kIdLibraryPath)->Widget());
                                           ASSERT_NE(label, nullptr);
                                           EXPECT_EQ(d.GetDlgItemText(kIdLibraryPath), path);
                                           EXPECT_EQ(label->toolTip().toStdString(), path);
                                           QString shown = label->text();
                                           EXPECT_TRUE(shown.endsWith("/b.lib"));
                                           EXPECT_TRUE(shown.startsWith(QString::fromStdString(path.substr(0, 5))));
                                           EXPECT_TRUE(shown.contains(QChar(0x2026)));
                                           EXPECT_LE(label->x() + label->width(), dialog->width());
                                           QWidget* ok = d.Control(IDOK)->Widget();
                                           EXPECT_NEAR(ok->x() + ok->width() / 2,
                                                       dialog->width() / 2, ok->width());
                                           EXPECT_EQ(d.LayoutFaults(), std::vector<std::string>{});
                                         }),
                                         Click(IDOK)});
  Command(kCmLibraryInfo);
}

TEST_F(WindowsTest, NewWindowsCascadeAndAMaximizedOneShowsItsContentsAtItsTop) {
  OpenGroupedLibrary();
  quorinMDIChild* library = Active();
  Command(kCmShowGroups);
  quorinMDIChild* groups = Active();
  QWidget* library_frame = library->Canvas()->parentWidget();
  QWidget* groups_frame = groups->Canvas()->parentWidget();
  QPoint step = groups_frame->pos() - library_frame->pos();
  EXPECT_GT(step.x(), 0);
  EXPECT_EQ(step.x(), step.y()) << "side by side instead of cascaded";
  EXPECT_LT(step.y(), library_frame->height() / 2);

  // The contents (header lines and list) begin right under the title, however large the frame.
  QWidget* contents = library->Canvas();
  QRect made = library->List().Widget()->geometry();
  library->ShowWindow(kShowMaximized);
  TApplication::PumpWaitingMessages();
  ASSERT_TRUE(library->IsZoomed());
  ASSERT_GT(library_frame->height(), library->Attr.h + 100);
  EXPECT_EQ(contents->pos(), library_frame->contentsRect().topLeft());
  // Its list fills the window, to the margins it has at its own size.
  QRect list = library->List().Widget()->geometry();
  EXPECT_EQ(contents->width() - list.right(), library->Attr.w - made.right());
  EXPECT_EQ(contents->height() - list.bottom(), library->Attr.h - made.bottom());
  EXPECT_GT(list.height(), made.height() + 100);
  library->ShowWindow(kShowNormal);
  TApplication::PumpWaitingMessages();
  EXPECT_EQ(library->List().Widget()->geometry(), made);
  library_frame->resize(library_frame->width() + 300, library_frame->height() + 300);
  TApplication::PumpWaitingMessages();
  EXPECT_EQ(contents->pos(), library_frame->contentsRect().topLeft());
}

TEST_F(WindowsTest, AWindowOpenedFromAMaximizedOneIsMaximized) {
  OpenGroupedLibrary();
  quorinMDIChild* library = Active();
  library->ShowWindow(kShowMaximized);
  Command(kCmShowGroups);
  EXPECT_TRUE(Active()->IsZoomed());
  EXPECT_EQ(Active(), theApp->groups_window);
}

TEST_F(WindowsTest, SelectedLineIsNeededAndRowsAreSorted) {
  OpenGroupedLibrary();
  EXPECT_EQ(
      Active()->List().Rows(),
      (std::vector<std::string>{"A.C            1      2 N/A", "A.C            2      3 N/A",
                                "B.C            1      2 N/A", "C.C            1      2 N/A"}));
  script_.ExpectMessageBox();
  Command(kCmView);
  ASSERT_EQ(script_.SeenOf(InteractionKind::kMessageBox).size(), 1u);
  EXPECT_EQ(script_.SeenOf(InteractionKind::kMessageBox)[0].text,
            "MESSAGE NUMBER 1000 \n Please select from the list");
  EXPECT_EQ(Windows().size(), 1u);
}

}  // namespace

namespace {

// Cascade arranges the windows in their stacking order with the active one last, on top of the
// others and their title bars left in view.
TEST_F(WindowsTest, CascadeEndsWithTheActiveWindowOnTop) {
  OpenGroupedLibrary();
  Command(kCmShowGroups);
  theApp->library_window->SetFocus();
  Command(kCmShowClasses);
  theApp->library_window->SetFocus();
  Command(kCmCascadeChildren);
  TApplication::PumpWaitingMessages();
  auto* area = qobject_cast<QMdiArea*>(theApp->client->Widget());
  ASSERT_NE(area, nullptr);
  QList<QMdiSubWindow*> stacked = area->subWindowList(QMdiArea::StackingOrder);
  ASSERT_EQ(stacked.size(), 3);
  EXPECT_EQ(stacked.last(), theApp->library_window->Canvas()->parentWidget());
  EXPECT_EQ(Active(), theApp->library_window);
  for (int i = 1; i < stacked.size(); ++i) {
    EXPECT_GT(stacked[i]->pos().y(), stacked[i - 1]->pos().y()) << i;
    EXPECT_GT(stacked[i]->pos().x(), stacked[i - 1]->pos().x()) << i;
  }
}

// The frame's own keys: Ctrl+F4 closes the active child window; F10 opens the first menu; every
// menu, the active window's Options included, has a letter for Alt.
TEST_F(WindowsTest, KeysCloseTheActiveChildAndReachEveryMenu) {
  OpenGroupedLibrary();
  Command(kCmShowGroups);
  QMainWindow* main = theApp->frame->MainWindow();
  auto key = [main](QKeySequence sequence) {
    for (QShortcut* shortcut : main->findChildren<QShortcut*>()) {
      if (shortcut->key() == sequence) return shortcut;
    }
    return static_cast<QShortcut*>(nullptr);
  };
  for (const std::string& title : theApp->frame->MenuBarTitles())
    EXPECT_NE(title.find('&'), std::string::npos) << title;
  QShortcut* close_child = key(QKeySequence(Qt::CTRL | Qt::Key_F4));
  ASSERT_NE(close_child, nullptr);
  emit close_child->activated();
  TApplication::PumpWaitingMessages();
  EXPECT_EQ(theApp->groups_window, nullptr);
  EXPECT_EQ(Windows().size(), 1u);
  QShortcut* menu_key = key(QKeySequence(Qt::Key_F10));
  ASSERT_NE(menu_key, nullptr);
  emit menu_key->activated();
  EXPECT_EQ(main->menuBar()->activeAction(), main->menuBar()->actions().first());
  main->menuBar()->setActiveAction(nullptr);
}

}  // namespace
