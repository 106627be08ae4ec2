// Creating a library through New and dialog 103, and opening one through Open, dialog 430 and the
// password rule.
#include <filesystem>
#include <fstream>

#include "tests/win/pomwin_fixture.h"
#include "win/messages.h"

namespace {

// A library's bytes with the header's creation and change times blanked (they differ per second).
std::string WithoutTimes(std::string bytes) {
  // A file under 64 bytes is handed back as it is, so a cut-off library still compares unequal and
  // nothing past its end is touched.
  if (bytes.size() >= 64) std::fill(bytes.begin() + 56, bytes.begin() + 64, '\0');
  return bytes;
}

using CreateTest = PomwinTest;

// Each case drives New through its dialogs, keeps the bytes of the file it made, then has
// LIBRARY::Create write the same library at the same path and compares the two. Any difference
// outside the blanked times fails.
TEST_F(CreateTest, NewLibraryHasTheBytesTheEngineWrites) {
  struct Case {
    const char* label;
    std::vector<DialogAction> actions;
    // Null where the library should end up without a password. The typed "secret" is matched by
    // "SECRET", so the dialog has to turn it into capitals before the engine gets it.
    const char* password;  // what the engine is given for the same library
  };
  // The first description ends in two blanks, yet the engine is later given it without them:
  // trailing blanks must make no difference to the bytes. The last two cases show that an empty or
  // unchecked password field counts as no password.
  const Case cases[] = {
      {"no password", {TypeText(kIdNewDescription, "Sources of release 1  ")}, nullptr},
      {"password",
       {TypeText(kIdNewDescription, "Sources of release 1"), Click(kIdNewPasswordBox),
        TypeText(kIdNewPassword, "secret")},
       "SECRET"},
      {"box checked, field empty",
       {TypeText(kIdNewDescription, "Sources of release 1"), Click(kIdNewPasswordBox)},
       nullptr},
      {"typed, then unchecked",
       {TypeText(kIdNewDescription, "Sources of release 1"), Click(kIdNewPasswordBox),
        TypeText(kIdNewPassword, "secret"), Click(kIdNewPasswordBox)},
       nullptr},
  };
  std::string path = (folder_ / "new.lib").string();
  for (const Case& c : cases) {
    std::vector<DialogAction> actions = c.actions;
    // Put in front of the case's own actions so that it sees the dialog as it opens: the password
    // field must be hidden until the box is clicked.
    actions.insert(actions.begin(), Inspect([&](TDialog& d) {
                     EXPECT_EQ(d.GetDlgItemText(kIdLibraryPath), path);
                     EXPECT_FALSE(d.Edit(kIdNewPassword)->IsShown());
                     EXPECT_TRUE(d.Edit(kIdNewPassword)->IsMasked());
                   }));
    actions.push_back(Click(IDOK));
    script_.ExpectFileDialog({path}).ExpectDialog(kDlgNewLibrary, actions).ExpectMessageBox();
    Command(kCmNewLibrary);
    ASSERT_EQ(script_.SeenOf(InteractionKind::kMessageBox).size(), 1u) << c.label;
    EXPECT_EQ(script_.SeenOf(InteractionKind::kMessageBox)[0].text,
              "MESSAGE NUMBER 2002 \n Library created okay");
    // Read before the removal, because the engine's library is written to the same path and would
    // take the place of this one.
    std::string made = ReadFile(path);
    std::filesystem::remove(path);
    ASSERT_EQ(LIBRARY::Create(path.c_str(), "Sources of release 1", c.password), Result::kOk);
    EXPECT_EQ(WithoutTimes(made), WithoutTimes(ReadFile(path))) << c.label;
    std::filesystem::remove(path);
    EXPECT_FALSE(theApp->HasLibrary());  // a new library is not opened
    // A fresh script drops the interactions seen so far. Without it the next case would find two
    // message boxes and look at the old one.
    script_ = InteractionScript();
  }
}

TEST_F(CreateTest, ALibraryThatCannotBeWrittenGivesMessage1007) {
  // The test does not create the folder "missing", so the dialogs can be answered normally and the
  // failure comes when the file is to be written.
  std::string path = (folder_ / "missing" / "new.lib").string();
  script_.ExpectFileDialog({path}).ExpectDialog(kDlgNewLibrary, {Click(IDOK)}).ExpectMessageBox();
  Command(kCmNewLibrary);
  ASSERT_EQ(script_.SeenOf(InteractionKind::kMessageBox).size(), 1u);
  EXPECT_EQ(script_.SeenOf(InteractionKind::kMessageBox)[0].text,
            "MESSAGE NUMBER 1007 \n Failed to create library");
  EXPECT_EQ(script_.SeenOf(InteractionKind::kMessageBox)[0].caption, "Warning");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CreateTest, TheSaveDialogAsksForALibraryName) {
  // Cancelling ends the command at the file dialog, which is all this test needs: the first
  // interaction seen is that dialog.
  script_.ExpectFileDialogCancel();
  Command(kCmNewLibrary);
  const Interaction& dialog = script_.Seen().at(0);
  EXPECT_EQ(dialog.caption, "Create Library");
  EXPECT_EQ(dialog.file_kind, FileDialogKind::kSave);
  EXPECT_EQ(dialog.flags, 0x1006u);
  EXPECT_EQ(dialog.filter, "Lib Files (*.lib)|*.lib");
}

using OpenTest = PomwinTest;

TEST_F(OpenTest, OpensTheLibraryWindowWithItsHeaderAndRows) {
  // Naming main.c twice makes versions 1 and 2 of one member. The rows below show their lengths in
  // bytes, newline included: 10, 16 and 13.
  std::string path = MakeLibrary(
      "work.lib",
      {{"main.c", "int main;\n"}, {"main.c", "int main(void);\n"}, {"util.h", "#pragma once\n"}},
      "Work sources");
  OpenLibrary(path);
  const Interaction& dialog = script_.Seen().at(0);
  EXPECT_EQ(dialog.caption, "Open Library");
  EXPECT_EQ(dialog.flags, 0x1006u);
  // Compared exactly: this filter ends with a bar, while the one for creating a library does not.
  EXPECT_EQ(dialog.filter, "Library Files (*.lib)|*.lib|");
  ASSERT_EQ(Windows().size(), 1u);
  quorinMDIChild* window = Active();
  EXPECT_EQ(window->Title(), "Library");
  EXPECT_EQ(theApp->library_window, window);
  std::vector<std::string> painted = window->PaintedTexts();
  ASSERT_EQ(painted.size(), 3u);
  EXPECT_EQ(painted[0], "Library: " + path + " ");
  // The description is painted with its padding: "Work sources" has 12 characters, 16 blanks fill
  // it to 28, and the line adds one more.
  EXPECT_EQ(painted[1], "Description: Work sources" + std::string(16, ' ') + " ");
  // The expected stamp is made from the open library's own header, so the test does not depend on
  // the clock.
  EXPECT_EQ(painted[2], "Created: " + CreationStamp(theApp->library->Header().creation_time) + " ");
  EXPECT_EQ(window->List().Rows(),
            (std::vector<std::string>{"MAIN.C         1     10 N/A", "MAIN.C         2     16 N/A",
                                      "UTIL.H         1     13 N/A"}));
}

TEST_F(OpenTest, AFileThatIsNotALibraryGivesTheBoxAndNoWindow) {
  std::string library = MakeLibrary("good.lib", {{"a.c", "a\n"}});
  // The first 100 bytes of a real library: it starts like one but the rest is gone, which a check
  // of the file's beginning alone could miss.
  std::string damaged = WriteFile("damaged.lib", ReadFile(library).substr(0, 100));
  const std::string paths[] = {
      WriteFile("text.lib", "just some text\n"), damaged,
      (folder_ / "sources").string() /* a folder: exists, cannot be read */};
  for (const std::string& path : paths) {
    script_.ExpectFileDialog({path}).ExpectMessageBox();
    Command(kCmOpenLibrary);
    ASSERT_EQ(script_.SeenOf(InteractionKind::kMessageBox).size(), 1u) << path;
    const Interaction box = script_.SeenOf(InteractionKind::kMessageBox)[0];
    EXPECT_EQ(box.text, path + "\n is not a library");
    EXPECT_EQ(box.caption, "Pomrel");
    EXPECT_EQ(box.icon, MessageBoxIcon::kExclamation);
    EXPECT_TRUE(box.owned);
    EXPECT_TRUE(Windows().empty());
    EXPECT_FALSE(theApp->HasLibrary());
    script_ = InteractionScript();
  }
}

// A library whose file cannot be read (its permissions taken away) is not called "not a library".
TEST_F(OpenTest, ALibraryThatCannotBeReadSaysSo) {
  std::string library = MakeLibrary("locked.lib", {{"a.c", "a\n"}});
  std::filesystem::permissions(library, std::filesystem::perms::none);
  script_.ExpectFileDialog({library}).ExpectMessageBox();
  // On POSIX systems root can read a file whatever its permission bits say, so a run as root would
  // open the library and see no warning unless the command gives up those rights.
  WithoutRootsRights([this] { Command(kCmOpenLibrary); });
  const std::vector<Interaction> boxes = script_.SeenOf(InteractionKind::kMessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "MESSAGE NUMBER 1016 \n " + library +
                               " \n The library file cannot be read \n the library is not opened ");
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_TRUE(Windows().empty());
  EXPECT_FALSE(theApp->HasLibrary());
}

TEST_F(OpenTest, ALibraryWithoutPasswordAsksNothing) {
  std::string blank = MakeLibrary("blank.lib", {{"a.c", "a\n"}}, "Blank", "");
  // Created with a password, then robbed of its DATE entry below. With that entry marked deleted,
  // opening must ask for nothing, just as for the library with the empty password.
  std::string no_item = MakeLibrary("noitem.lib", {{"a.c", "a\n"}}, "No item", "SECRET");
  {
    // The block ends this object's life before the loop opens the same file through the window.
    LIBRARY library(no_item.c_str(), "r+b");
    char name[] = "DATE";
    LIBENTRY* item = nullptr;
    ASSERT_EQ(library.Find(name, nullptr, kTypeData, &item), Result::kOk);
    ASSERT_EQ(library.MarkDeleted(item), Result::kOk);
  }
  for (const std::string& path : {blank, no_item}) {
    OpenLibrary(path);
    EXPECT_TRUE(theApp->HasLibrary()) << path;
    // No password is held as 13 blanks, not as an empty string.
    EXPECT_EQ(theApp->password, std::string(13, ' '));
    Command(24365);
  }
}

TEST_F(OpenTest, TheWrongPasswordClosesTheLibraryWithoutAMessage) {
  std::string path = MakeLibrary("locked.lib", {{"a.c", "a\n"}}, "Locked", "SECRET");
  // Since typing is turned into capitals, "secre" fails for being one letter short and not for its
  // case: the whole password has to match, not just its start.
  for (const char* typed : {"WRONG", "", "secre"}) {
    OpenLibrary(path, typed);
    EXPECT_FALSE(theApp->HasLibrary()) << typed;
    EXPECT_TRUE(Windows().empty());
  }
  // The right password followed by Cancel must still leave the library closed, so the button
  // decides before the text does.
  script_.ExpectFileDialog({path}).ExpectDialog(kDlgPassword,
                                                {TypeText(kIdPassword, "SECRET"), Click(IDCANCEL)});
  Command(kCmOpenLibrary);
  EXPECT_FALSE(theApp->HasLibrary());
  EXPECT_TRUE(script_.SeenOf(InteractionKind::kMessageBox).empty());

  script_.ExpectFileDialog({path}).ExpectDialog(
      kDlgPassword, {TypeText(kIdPassword, "secret"), Inspect([](TDialog& d) {
                       EXPECT_EQ(d.GetDlgItemText(kIdPassword), "SECRET");  // capitals as typed
                       EXPECT_TRUE(d.Edit(kIdPassword)->IsMasked());
                       EXPECT_EQ(d.Template().caption, "Library Password");
                     }),
                     Click(IDOK)});
  Command(kCmOpenLibrary);
  // The dialog names the library it opens.
  EXPECT_EQ(script_.SeenOf(InteractionKind::kDialog).back().caption,
            "Library Password - locked.lib");
  EXPECT_TRUE(theApp->HasLibrary());
  EXPECT_EQ(Windows().size(), 1u);
}

}  // namespace
