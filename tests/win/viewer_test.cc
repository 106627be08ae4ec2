// The member viewer: rows from the stored text, one window per member version.
#include <QFontMetrics>
#include <QListView>
#include <QScrollBar>
#include <filesystem>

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
    auto* view = Active()->Canvas()->findChild<QListView*>();
    ASSERT_NE(view, nullptr);
    std::vector<QString> shown;
    for (int row = 0; row < view->model()->rowCount(); ++row)
      shown.push_back(view->model()->index(row, 0).data().toString());
    EXPECT_EQ(shown, c.shown) << c.stored;
    Command(24365);
    std::filesystem::remove(folder_ / "view.lib");
  }
}

// The memory a view of a large member takes goes back when the view closes.
TEST_F(ViewerTest, ClosingAViewGivesItsMemoryBack) {
  if (kFreedMemoryIsKept) GTEST_SKIP() << "this build's allocator keeps freed memory";
  std::string text;
  for (int i = 0; i < 400000; ++i) text += "line " + std::to_string(i) + " of a large member\n";
  OpenLibrary(MakeLibrary("view.lib", {{"large.txt", text}}));
  std::int64_t before = AnonymousMemoryInUse();
  SelectRow("LARGE.TXT");
  Command(kCmView);
  ASSERT_EQ(Active()->Kind(), kKindMemberView);
  std::int64_t viewing = AnonymousMemoryInUse();
  Active()->CloseWindow();
  TApplication::PumpWaitingMessages();
  std::int64_t after = AnonymousMemoryInUse();
  ASSERT_GT(viewing - before, std::int64_t{8} << 20);
  EXPECT_LT(after - before, (viewing - before) / 4)
      << "before " << before << ", viewing " << viewing << ", after " << after;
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
  auto* view = qobject_cast<QListView*>(Active()->List().Widget());
  ASSERT_NE(view, nullptr);
  Active()->PaintedTexts();  // shown on the screen
  TApplication::PumpWaitingMessages();
  EXPECT_EQ(view->textElideMode(), Qt::ElideNone);
  QScrollBar* across = view->horizontalScrollBar();
  int reach = view->viewport()->width() + across->maximum();
  QFontMetrics metrics(view->font());
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    QModelIndex index = view->model()->index(row, 0);
    int text = metrics.horizontalAdvance(index.data().toString());
    EXPECT_GE(view->visualRect(index).width(), text) << "row " << row << " is cut";
    EXPECT_GE(reach, text) << "row " << row << " cannot be scrolled to its end";
  }
  EXPECT_GT(across->maximum(), 0);
  EXPECT_TRUE(across->isVisible());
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

}  // namespace
