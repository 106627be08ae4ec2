// The member viewer: rows from the stored text, one window per member version.
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <filesystem>
#include <functional>

#include "engine/storage/file_system.h"
#include "platform/window/row_view.h"
#include "tests/support/memory_in_use.h"
#include "tests/win/pomwin_fixture.h"

namespace {

class ViewerTest : public PomwinTest {
 protected:
  // Rows the viewer shows for a version stored with contents.
  std::vector<std::string> ViewedRows(const std::string& contents) {
    OpenLibrary(MakeLibrary("view.lib", {{"text.txt", contents}}));
    SelectRow("TEXT.TXT");
    Command(kCmView);
    std::vector<std::string> rows = Active()->List().Rows();
    Command(24365);
    std::filesystem::remove(folder_ / "view.lib");
    return rows;
  }
  // The list of the active member view.
  RowView* ShownRows() const { return dynamic_cast<RowView*>(Active()->List().Widget()); }
};

TEST_F(ViewerTest, LinesBecomeRowsAsStored) {
  using Rows = std::vector<std::string>;
  EXPECT_EQ(ViewedRows("zeta\r\nalpha\r\n"), (Rows{"zeta", "alpha"}));
  EXPECT_EQ(ViewedRows("zeta\nalpha\n"), (Rows{"zeta", "alpha"}));
  EXPECT_EQ(ViewedRows("a\tb\t\tc\n"), (Rows{"a b  c"}));
  EXPECT_EQ(ViewedRows(std::string(600, 'x') + "\n"),
            (Rows{std::string(256, 'x'), std::string(256, 'x'), std::string(88, 'x')}));
  EXPECT_EQ(ViewedRows(std::string(256, 'y') + "\nnext\n"),
            (Rows{std::string(256, 'y'), "", "next"}));
  EXPECT_EQ(ViewedRows("first\nlast without line feed"), (Rows{"first", "last without line feed"}));
  EXPECT_EQ(ViewedRows("\n\nend\n"), (Rows{"", "", "end"}));
}

// Valid UTF-8 is shown as UTF-8, and a 256-character row never splits a character; anything else
// is shown as the single-byte code page the text was written in.
TEST_F(ViewerTest, TextIsShownInTheEncodingItWasWrittenIn) {
  struct Case {
    std::string stored;
    std::vector<QString> shown;
  };
  std::string e_acute = "\xC3\xA9";
  std::string long_line;
  for (int i = 0; i < 256; ++i) long_line += e_acute;
  const Case cases[] = {
      {"caf" + e_acute + "\n", {QString::fromUtf8("caf\u00E9")}},
      {long_line + "!\n", {QString(256, QChar(0xE9)), "!"}},
      {"caf\xE9 \x80 \x93x\x94\n", {QString::fromUtf8("caf\u00E9 \u20AC \u201Cx\u201D")}},
      {"caf" + e_acute + " \xE9\n", {QString::fromUtf8("caf\u00C3\u00A9 \u00E9")}},
  };
  for (const Case& c : cases) {
    OpenLibrary(MakeLibrary("view.lib", {{"text.txt", c.stored}}));
    SelectRow("TEXT.TXT");
    Command(kCmView);
    RowView* view = ShownRows();
    ASSERT_NE(view, nullptr);
    std::vector<QString> shown;
    for (int row = 0; row < view->RowCount(); ++row) shown.push_back(view->ShownText(row));
    EXPECT_EQ(shown, c.shown) << c.stored;
    Command(24365);
    std::filesystem::remove(folder_ / "view.lib");
  }
}

// Rows are made again from the stored bytes as they are shown, from a place noted every so many
// rows: every row comes out as a whole pass over the text makes it, in any order of asking, the
// state of the UTF-8 check carried across those places (a stray byte early on makes the rest
// count bytes, not characters).
TEST_F(ViewerTest, RowsAskedInAnyOrderAreTheRowsOfTheWholeText) {
  const std::string e_acute = "\xC3\xA9";
  for (bool stray_byte : {false, true}) {
    std::string text = stray_byte ? "\xFF\n" : "";
    std::vector<std::string> expected;
    if (stray_byte) expected.push_back("\xFF");
    for (int i = 0; i < 3000; ++i) {
      if (i % 7 == 0) {
        text += std::string(600, 'x') + "\r\n";
        expected.insert(expected.end(), {std::string(256, 'x'), std::string(256, 'x'),
                                         std::string(88, 'x')});
      } else if (i % 11 == 0) {
        std::string accents;
        for (int k = 0; k < 300; ++k) accents += e_acute;
        text += accents + "\n";
        std::size_t first = stray_byte ? 256 : 512;  // bytes in a 256-character row
        expected.push_back(accents.substr(0, first));
        expected.push_back(accents.substr(first, first));
        if (2 * first < accents.size()) expected.push_back(accents.substr(2 * first));
      } else {
        text += "line\t" + std::to_string(i) + "\n";
        expected.push_back("line " + std::to_string(i));
      }
    }
    text += "last";
    expected.push_back("last");
    OpenLibrary(MakeLibrary("view.lib", {{"text.txt", text}}));
    SelectRow("TEXT.TXT");
    Command(kCmView);
    TListBox& list = Active()->List();
    ASSERT_EQ(list.GetCount(), static_cast<int>(expected.size())) << stray_byte;
    for (int row = list.GetCount() - 1; row >= 0; row -= 3)
      ASSERT_EQ(list.GetString(row), expected[static_cast<std::size_t>(row)]) << row;
    EXPECT_EQ(list.Rows(), expected) << stray_byte;
    Command(24365);
    std::filesystem::remove(folder_ / "view.lib");
  }
}

// A view holds the rows it shows and a bounded few more, whatever the member's size, and closing
// it gives back what it took.
TEST_F(ViewerTest, AViewsMemoryDoesNotGrowWithTheMember) {
  if (kFreedMemoryIsKept) GTEST_SKIP() << "this build's allocator keeps freed memory";
  constexpr std::size_t kMemberSize = std::size_t{100} << 20;
  int lines = 0;
  {
    std::string text;
    text.reserve(kMemberSize + 100);
    while (text.size() < kMemberSize)
      text += "line " + std::to_string(lines++) + " of a large member, shown by the viewer\n";
    OpenLibrary(MakeLibrary("view.lib", {{"large.txt", text}}));
  }
  std::filesystem::remove(folder_ / "sources" / "large.txt");
  std::int64_t before = AnonymousMemoryInUse();
  SelectRow("LARGE.TXT");
  Command(kCmView);
  ASSERT_EQ(Active()->Kind(), kKindMemberView);
  RowView* view = ShownRows();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->RowCount(), lines);
  // Shown at its top, in its middle and at its end.
  for (int row : {0, lines / 2, lines - 1}) {
    view->SetCurrentRow(row);
    view->viewport()->grab();
    EXPECT_EQ(view->ShownText(row).toStdString(),
              "line " + std::to_string(row) + " of a large member, shown by the viewer");
  }
  std::int64_t viewing = AnonymousMemoryInUse();
  Active()->CloseWindow();
  TApplication::PumpWaitingMessages();
  std::int64_t after = AnonymousMemoryInUse();
  EXPECT_LT(viewing - before, std::int64_t{8} << 20)
      << "before " << before << ", viewing " << viewing;
  EXPECT_LT(after - before, std::int64_t{4} << 20) << "before " << before << ", after " << after;
}

// Reading a large version takes a moment: the busy cursor shows for it, and goes.
TEST_F(ViewerTest, ViewShowsTheBusyCursorWhileItReads) {
  OpenLibrary(MakeLibrary("view.lib", {{"text.txt", "line\n"}}));
  SelectRow("TEXT.TXT");
  std::size_t before = script_.Cursors().size();
  Command(kCmView);
  ASSERT_EQ(Active()->Kind(), kKindMemberView);
  std::vector<CursorShape> during(script_.Cursors().begin() + static_cast<long>(before),
                                  script_.Cursors().end());
  EXPECT_EQ(during, (std::vector<CursorShape>{CursorShape::kWait, CursorShape::kArrow}));
}

TEST_F(ViewerTest, EveryRowCanBeReadInFullByScrolling) {
  OpenLibrary(MakeLibrary("long.lib", {{"long.txt", "short\n" + std::string(600, 'x') + "\n" +
                                                        std::string(100, 'y') + "\n"}}));
  SelectRow("LONG.TXT");
  Command(kCmView);
  RowView* view = ShownRows();
  ASSERT_NE(view, nullptr);
  Active()->PaintedTexts();  // shown on the screen
  TApplication::PumpWaitingMessages();
  QScrollBar* across = view->horizontalScrollBar();
  int reach = view->viewport()->width() + across->maximum();
  QFontMetrics metrics(view->font());
  for (int row = 0; row < view->RowCount(); ++row) {
    int text = metrics.horizontalAdvance(view->ShownText(row));
    EXPECT_GE(reach, text) << "row " << row << " cannot be scrolled to its end";
  }
  EXPECT_GT(across->maximum(), 0);
  EXPECT_TRUE(across->isVisible());
}

// The keys, a click and the scroll bar move through the rows as through a list box's.
TEST_F(ViewerTest, KeysAClickAndTheScrollBarMoveThroughTheRows) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "row " + std::to_string(i) + "\n";
  OpenLibrary(MakeLibrary("view.lib", {{"text.txt", text}}));
  SelectRow("TEXT.TXT");
  Command(kCmView);
  RowView* view = ShownRows();
  ASSERT_NE(view, nullptr);
  Active()->PaintedTexts();
  TApplication::PumpWaitingMessages();
  const int shown = view->RowsShown();
  ASSERT_GT(shown, 1);
  auto press = [view](int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  struct Step {
    int key;
    int current, first;
  };
  const Step steps[] = {
      {Qt::Key_Down, 0, 0},
      {Qt::Key_Down, 1, 0},
      {Qt::Key_End, 999, 1000 - shown},
      {Qt::Key_PageUp, 999 - shown, 999 - shown},
      {Qt::Key_Up, 998 - shown, 998 - shown},
      {Qt::Key_PageDown, 998, 999 - shown},
      {Qt::Key_Home, 0, 0},
  };
  for (const Step& step : steps) {
    press(step.key);
    EXPECT_EQ(view->CurrentRow(), step.current) << step.key;
    EXPECT_EQ(view->FirstShownRow(), step.first) << step.key;
    EXPECT_EQ(Active()->List().GetSelIndex(), step.current) << step.key;
  }
  EXPECT_EQ(view->verticalScrollBar()->maximum(), 1000 - shown);
  view->verticalScrollBar()->setValue(500);
  EXPECT_EQ(view->FirstShownRow(), 500);
  QPointF third(10, 2.5 * view->RowHeight());
  QMouseEvent click(QEvent::MouseButtonPress, third, view->viewport()->mapToGlobal(third),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &click);
  EXPECT_EQ(view->CurrentRow(), 502);
  EXPECT_EQ(view->ShownText(502), "row 502");
}

TEST_F(ViewerTest, OneWindowPerMemberVersion) {
  OpenLibrary(MakeLibrary("work.lib", {{"main.c", "one\n"}, {"main.c", "two\n"}}));
  quorinMDIChild* library = Active();
  SelectRow("MAIN.C         1");
  Command(kCmView);
  quorinMDIChild* first = Active();
  EXPECT_EQ(first->Title(), "View Library Member");
  std::vector<std::string> painted = first->PaintedTexts();
  ASSERT_EQ(painted.size(), 3u);
  EXPECT_EQ(painted[1], "Name: MAIN.C ");
  EXPECT_EQ(painted[2], "Version:   1 ");
  EXPECT_EQ(first->List().Rows(), (std::vector<std::string>{"one"}));
  theApp->frame->OpenMenu("&Options");
  EXPECT_EQ(theApp->frame->MenuItems("&Options"),
            (std::vector<std::pair<std::string, int>>{{"Extract", 700}}));
  EXPECT_TRUE(theApp->frame->MenuItemEnabled(700));
  EXPECT_FALSE(theApp->frame->ButtonEnabled(kCmView));  // not from a member view

  library->SetFocus();
  SelectRow("MAIN.C         2");
  Command(kCmView);
  quorinMDIChild* second = Active();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->PaintedTexts()[2], "Version:   2 ");
  EXPECT_EQ(second->List().Rows(), (std::vector<std::string>{"two"}));

  first->ShowWindow(kShowMinimized);
  library->SetFocus();
  SelectRow("MAIN.C         1");
  Command(kCmView);
  EXPECT_EQ(Active(), first);
  EXPECT_FALSE(first->IsIconic());
  EXPECT_EQ(Windows().size(), 3u);
}

TEST_F(ViewerTest, AViewBelongsToItsOwnLibraryForItsWholeLife) {
  std::string demo = MakeLibrary("demo.lib", {{"hello.c", "demo text\n"}});
  std::string other = MakeLibrary("other.lib", {{"hello.c", "other text\n"}});
  OpenLibrary(demo);
  SelectRow("HELLO.C");
  Command(kCmView);
  quorinMDIChild* view = Active();
  EXPECT_TRUE(theApp->frame->ButtonEnabled(kCmExtract));
  theApp->library_window->CloseWindow();
  TApplication::PumpWaitingMessages();
  OpenLibrary(other);
  ASSERT_EQ(Windows().size(), 2u);
  view->SetFocus();
  TApplication::PumpWaitingMessages();
  ASSERT_EQ(Active(), view);
  EXPECT_EQ(view->PaintedTexts()[0], "Library: " + demo + " ");
  EXPECT_EQ(view->List().Rows(), std::vector<std::string>{"demo text"});
  // Its library is closed: it extracts nothing, neither from the button nor from its menu.
  EXPECT_FALSE(theApp->frame->ButtonEnabled(kCmExtract));
  theApp->frame->OpenMenu("&Options");
  EXPECT_FALSE(theApp->frame->MenuItemEnabled(kCmExtract));
  Command(kCmExtract);
  EXPECT_EQ(script_.SeenOf(InteractionKind::kFileDialog).size(), 2u);  // the two Opens only
  EXPECT_FALSE(std::filesystem::exists(folder_ / "HELLO.C"));

  // A view of the library open now extracts that library's bytes.
  theApp->library_window->SetFocus();
  SelectRow("HELLO.C");
  Command(kCmView);
  ASSERT_NE(Active(), view);
  EXPECT_EQ(Active()->PaintedTexts()[0], "Library: " + other + " ");
  script_.ExpectFileDialog({(folder_ / "out.c").string()}).ExpectMessageBox(IDOK);
  Command(kCmExtract);
  EXPECT_EQ(ReadFile((folder_ / "out.c").string()), "other text\n");
}

// Another program cut the file short: it is loaded again before the data are read, and a file that
// no longer holds together shows nothing of its old content.
TEST_F(ViewerTest, ALibraryCutShortByAnotherProgramShowsNothingStale) {
  // A large version behind it keeps the viewed one out of what the engine has buffered.
  std::string path = MakeLibrary(
      "work.lib", {{"main.c", "kept line\nlost line\n"}, {"big.dat", std::string(1 << 20, 'z')}});
  OpenLibrary(path);
  std::string bytes = ReadFile(path);
  std::size_t at = bytes.find("lost line");
  ASSERT_NE(at, std::string::npos);
  std::filesystem::resize_file(path, at + 4);
  SelectRow("MAIN.C");
  // The file no longer loads: its windows close with the reason, and nothing is viewed.
  script_.ExpectMessageBox(IDOK);
  Command(kCmView);
  EXPECT_EQ(script_.SeenOf(InteractionKind::kMessageBox).back().text,
            "MESSAGE NUMBER 1026 \n " + path + "\n is no longer a library: its windows are closed");
  EXPECT_TRUE(Windows().empty());
}

// A view keeps showing a version that another program deleted; Extract from it says the version
// is gone instead of doing nothing.
TEST_F(ViewerTest, ExtractFromAViewOfAVersionDeletedMeanwhileSaysItIsGone) {
  std::string path = MakeLibrary("work.lib", {{"main.c", "one\n"}, {"main.c", "two\n"}});
  OpenLibrary(path);
  SelectRow("MAIN.C         1");
  Command(kCmView);
  ASSERT_EQ(Active()->Kind(), kKindMemberView);
  {
    LIBRARY other(path.c_str(), "r+b");
    std::string member = "MAIN.C";
    ASSERT_EQ(other.DeleteVersion(member.data(), "1"), Result::kOk);
  }
  script_ = InteractionScript();
  script_.ExpectMessageBox();
  Command(kCmExtract);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            "MESSAGE NUMBER 1023 \n The selected row is no longer in the library: \n another "
            "program changed it, the lists show it as it is now");
  EXPECT_TRUE(script_.SeenOf(InteractionKind::kFileDialog).empty());
}

// A version that cannot be read says why and opens no view: the library file no longer opens by
// its name (its permissions taken away while pomwin runs), or a writer keeps it locked.
TEST_F(ViewerTest, AVersionThatCannotBeReadSaysWhy) {
  theApp->library_options.lock_wait_ms = 0;
  std::string path = MakeLibrary("work.lib", {{"main.c", "line\n"}});
  OpenLibrary(path);
  std::unique_ptr<FileStream> writer;
  struct Case {
    const char* label;
    std::function<void()> meanwhile;
    std::function<void()> view;
    const char* reason;
  };
  const Case cases[] = {
      {"unreadable", [&] { std::filesystem::permissions(path, std::filesystem::perms::none); },
       [&] { WithoutRootsRights([&] { Command(kCmView); }); }, "The library file cannot be read"},
      {"locked",
       [&] {
         std::filesystem::permissions(
             path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
         writer = DefaultFileSystem()->Open(path.c_str(), "r+b");
         ASSERT_TRUE(writer->Lock(LockKind::kExclusive, 0));
       },
       [&] { Command(kCmView); }, "The library is in use by another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    script_ = InteractionScript();
    SelectRow("MAIN.C");
    c.meanwhile();
    script_.ExpectMessageBox();
    c.view();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, std::string("MESSAGE NUMBER 1016 \n MAIN.C version 1 \n ") +
                                   c.reason + " \n version not shown ");
    EXPECT_EQ(Boxes()[0].caption, "Warning");
    EXPECT_EQ(Windows().size(), 1u) << "a view opened";
  }
}

}  // namespace
