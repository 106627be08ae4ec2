// The commands that change the library from a selected row: their confirmations, what they hand
// the engine and the rows they remove.
#include <filesystem>

#include "tests/win/pomwin_fixture.h"

namespace {

// Each test builds a library file, opens it in pomwin, selects a row, queues answers in script_
// and then sends the command. The answers have to be queued before Command, because the command
// asks for them while it runs. Results are read from the rows of a window, from the engine's
// library object or from the files written under folder_.
class ChangeTest : public PomwinTest {
 protected:
  // foo.c is stored twice and so becomes versions 1 and 2, which with B.C gives the library window
  // three rows. Group WORK with FOO.C and class REL1 with B.C go into the file before pomwin opens
  // it, so its first load already has them.
  void OpenWorkLibrary() {
    std::string path =
        MakeLibrary("work.lib", {{"foo.c", "1\n"}, {"foo.c", "2\n"}, {"b.c", "b\n"}});
    AddWorkGroupAndRelease(path, "FOO.C", "B.C");
    OpenLibrary(path);
  }
  // Takes the newest box, so at least one must have been shown since script_ was last replaced.
  std::string LastBoxText() const {
    return script_.SeenOf(InteractionKind::kMessageBox).back().text;
  }
};

TEST_F(ChangeTest, DeleteVersionConfirmsWithTheRowsColumnsAndRemovesTheRow) {
  OpenWorkLibrary();
  // The text runs on into the version column because FOO.C alone would fit two rows: the name
  // fills 13 columns and the version is right-aligned in the next 3.
  SelectRow("FOO.C          2");
  script_.ExpectMessageBox(IDCANCEL);
  Command(kCmDeleteVersion);
  EXPECT_EQ(LastBoxText(),
            "MESSAGE NUMBER 3000 \nPlease confirm you want to delete\n FOO.C         version   2");
  EXPECT_EQ(script_.SeenOf(InteractionKind::kMessageBox).back().caption, "Delete Library Member");
  // Cancel must leave all three rows, and the same row still selected, since the second delete is
  // sent without selecting again.
  EXPECT_EQ(Active()->List().GetCount(), 3);
  script_.ExpectMessageBox(IDOK);
  Command(kCmDeleteVersion);
  EXPECT_EQ(Active()->List().Rows(), (std::vector<std::string>{"B.C            1      2 N/A",
                                                               "FOO.C          1      2 N/A"}));
  // The engine keeps the removed version as an entry in the deleted state, so it is counted there
  // and not merely missing from the list.
  EXPECT_EQ(theApp->library->CountEntries(kTypeFile, EntryState::kDeleted), 1);
}

TEST_F(ChangeTest, GroupAndClassRowsGoWithTheirEntries) {
  OpenWorkLibrary();
  Command(kCmShowGroups);
  SelectRow("WORK");
  Command(kCmShowGroupMembers);
  SelectRow("FOO.C");
  // No box is queued here: taking a member out of a group asks nothing, while deleting the group
  // itself further down needs an OK.
  Command(kCmRemoveFromGroup);
  EXPECT_EQ(Active()->List().GetCount(), 0);
  // The members window is still the active one, so the focus has to go back to the groups window
  // before its row can be selected and deleted.
  theApp->groups_window->SetFocus();
  SelectRow("WORK");
  script_.ExpectMessageBox(IDOK);
  Command(kCmDeleteGroup);
  EXPECT_EQ(LastBoxText(), "MESSAGE NUMBER 3001 \nPlease confirm you want to delete WORK        ");
  EXPECT_EQ(theApp->groups_window->List().GetCount(), 0);

  theApp->library_window->SetFocus();
  Command(kCmShowClasses);
  SelectRow("REL1");
  Command(kCmShowClassMembers);
  SelectRow("B.C");
  Command(kCmRemoveFromClass);
  EXPECT_EQ(Active()->List().GetCount(), 0);
  theApp->classes_window->SetFocus();
  SelectRow("REL1");
  script_.ExpectMessageBox(IDOK);
  Command(kCmDeleteClass);
  EXPECT_EQ(LastBoxText(), "MESSAGE NUMBER 3002 \nPlease confirm you want to delete class REL1");
  EXPECT_EQ(theApp->classes_window->List().GetCount(), 0);
  EXPECT_EQ(theApp->library->CountEntries(kTypeClass, EntryState::kActive), 0);
}

// A second group and a second class act as the control: their members windows must survive the
// deletion of the first, which shows that windows are closed by the set they belong to and not by
// their kind.
TEST_F(ChangeTest, ADeletedGroupOrClassTakesItsMembersWindowAndItsViews) {
  OpenWorkLibrary();
  {
    char other[] = "OTHER", other_class[] = "REL2";
    theApp->library->AddGroup(other, "Other");
    theApp->library->AddClass(other_class, "Other");
  }
  struct Case {
    int show_list, show_members, remove;
    const char* set;
    const char* member;
  };
  for (const Case& c : {Case{kCmShowGroups, kCmShowGroupMembers, kCmDeleteGroup, "WORK", "FOO.C"},
                        Case{kCmShowClasses, kCmShowClassMembers, kCmDeleteClass, "REL1", "B.C"}}) {
    SCOPED_TRACE(c.set);
    theApp->library_window->SetFocus();
    Command(c.show_list);
    quorinMDIChild* list_window = Active();
    SelectRow(c.set);
    Command(c.show_members);
    SelectRow(c.member);
    Command(kCmView);
    list_window->SetFocus();
    // The first letter tells the two cases apart: WORK is paired with the group OTHER, REL1 with
    // the class REL2.
    SelectRow(c.set[0] == 'W' ? "OTHER" : "REL2");
    Command(c.show_members);
    quorinMDIChild* other_members = Active();
    ASSERT_EQ(Windows().size(), 5u);  // library, list, two members windows, a view

    list_window->SetFocus();
    SelectRow(c.set);
    script_.ExpectMessageBox(IDOK);
    Command(c.remove);
    // Waiting messages are handled before the windows are compared, so a close that was queued
    // rather than done at once also counts.
    TApplication::PumpWaitingMessages();
    EXPECT_EQ(Windows(),
              (std::vector<quorinMDIChild*>{theApp->library_window, list_window, other_members}));
    // The next case again expects exactly five windows, so this list window and the remaining
    // members window must both be gone by then. Closing the list window has to take its members
    // window along.
    list_window->CloseWindow();
    TApplication::PumpWaitingMessages();
  }
}

TEST_F(ChangeTest, AfterARemovalNoRowIsSelectedAndAModifiedRowStaysSelected) {
  OpenWorkLibrary();
  // Active() is called anew each time, so the lambda follows the focus from the library window to
  // the groups window. An index below zero means that no row is selected.
  auto selected = [this] {
    int index = Active()->List().GetSelIndex();
    return index < 0 ? std::string("(none)") : Active()->List().GetString(index);
  };
  SelectRow("FOO.C          1");
  script_.ExpectDialog(kDlgModifyMember, {TypeText(kIdModifyMemberText, "Zeta"), Click(IDOK)});
  Command(kCmModifyEntry);
  // The 28 characters are the name in 13 columns, the version in 3, the size in 7, a blank and the
  // 4 letters of Zeta.
  EXPECT_EQ(selected().substr(0, 28), "FOO.C          1      2 Zeta");
  SelectRow("B.C");
  script_.ExpectMessageBox(IDOK);
  Command(kCmDeleteVersion);
  EXPECT_EQ(Active()->List().GetCount(), 2);
  EXPECT_EQ(selected(), "(none)");

  char other[] = "OTHER";
  // The group is added before the groups window is opened, so the window's first fill shows it.
  // Its description has five characters, as many as the "Newer" typed later, so the new text fits
  // whole.
  theApp->library->AddGroup(other, "Other");
  Command(kCmShowGroups);
  SelectRow("OTHER");
  script_.ExpectDialog(kDlgModifyGroup, {TypeText(kIdModifySetText, "Newer"), Click(IDOK)});
  Command(kCmModifyGroup);
  EXPECT_EQ(selected().substr(0, 18), "OTHER        Newer");
  script_.ExpectMessageBox(IDOK);
  Command(kCmDeleteGroup);
  // WORK is the row that stays; the selection must not slide onto it, or a repeated delete would
  // hit a group nobody chose.
  EXPECT_EQ(Active()->List().GetCount(), 1);
  EXPECT_EQ(selected(), "(none)");
}

TEST_F(ChangeTest, ExtractAsksWhereAndConfirmsBeforeWriting) {
  OpenWorkLibrary();
  SelectRow("FOO.C          1");
  std::filesystem::create_directories(folder_ / "out");
  std::string target = (folder_ / "out" / "old.c").string();
  // old.c does not exist yet, so no question about replacing it comes up and the one box is the
  // extract confirmation.
  script_.ExpectFileDialog({target}).ExpectMessageBox(IDOK);
  Command(kCmExtract);
  const Interaction save = script_.SeenOf(InteractionKind::kFileDialog).back();
  EXPECT_EQ(save.caption, "Extract File");
  EXPECT_EQ(save.file_name, "FOO.C");
  EXPECT_EQ(LastBoxText(),
            "MESSAGE NUMBER 3003 \nPlease confirm extract FOO.C as \n " + target + " \n");
  // The content is that of version 1, the selected row, and not of the newest version, which holds
  // "2\n".
  EXPECT_EQ(ReadFile(target), "1\n");
}

// The save dialog asks about the file it will write: the default extension goes on first, and only
// on a name typed without one; the member's own name, as offered, is written as it is.
TEST_F(ChangeTest, ExtractWritesTheNameAsOfferedAndAsksAboutTheFileWritten) {
  OpenLibrary(MakeLibrary("work.lib", {{"Makefile", "all:\n"}}));
  WriteFile("README", "keep\n");
  WriteFile("OLD.POM", "old\n");
  struct Case {
    const char* chosen;
    const char* written;     // or null when nothing is
    const char* question;    // about replacing this file, answered Cancel; or null
  };
  // MAKEFILE is the offered name and stays as it is. README is typed without an extension and
  // becomes README.POM, so the README already there is not in question. OLD becomes OLD.POM, which
  // exists, so the question must name that file and not OLD.
  const Case cases[] = {
      {"MAKEFILE", "MAKEFILE", nullptr},
      {"README", "README.POM", nullptr},
      {"OLD", nullptr, "OLD.POM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    script_ = InteractionScript();
    SelectRow("MAKEFILE");
    script_.ExpectFileDialog({(folder_ / c.chosen).string()});
    // Cancel on the replace question leads back to the file dialog, which therefore needs a second
    // answer. Cancelling that one ends the command before the extract confirmation, so one box is
    // seen in this case too.
    if (c.question != nullptr) script_.ExpectMessageBox(IDCANCEL).ExpectFileDialogCancel();
    if (c.written != nullptr) script_.ExpectMessageBox(IDOK);
    Command(kCmExtract);
    std::vector<Interaction> boxes = script_.SeenOf(InteractionKind::kMessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    std::string written = c.written != nullptr ? (folder_ / c.written).string() : "";
    if (c.question != nullptr) {
      EXPECT_EQ(boxes[0].text, (folder_ / c.question).string() +
                                   " already exists.\nDo you want to replace it?");
      EXPECT_EQ(boxes[0].caption, "Extract File");
      EXPECT_EQ(boxes[0].buttons, MessageBoxButtons::kOkCancel);
      EXPECT_EQ(ReadFile((folder_ / c.question).string()), "old\n");
    } else {
      EXPECT_EQ(boxes[0].text,
                "MESSAGE NUMBER 3003 \nPlease confirm extract MAKEFILE as \n " + written + " \n");
      EXPECT_EQ(ReadFile(written), "all:\n");
    }
  }
  EXPECT_EQ(ReadFile((folder_ / "README").string()), "keep\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "MAKEFILE.POM"));
}

// The library dialogs give a name typed without an extension the library's, so the Open dialog's
// filter lists what they wrote.
TEST_F(ChangeTest, CreateAndCompressGiveATypedNameTheLibraryExtension) {
  OpenWorkLibrary();
  // The name goes in without an extension and the result is opened as packed.lib, so the check
  // fails if the extension is left off or a different one is added.
  script_.ExpectFileDialog({(folder_ / "packed").string()}).ExpectMessageBox();
  Command(kCmCompress);
  EXPECT_TRUE(LIBRARY((folder_ / "packed.lib").string().c_str(), "rb").IsLoaded());
  Command(24365);
  script_.ExpectFileDialog({(folder_ / "fresh").string()})
      .ExpectDialog(kDlgNewLibrary, {Click(IDOK)})
      .ExpectMessageBox();
  Command(kCmNewLibrary);
  EXPECT_TRUE(LIBRARY((folder_ / "fresh.lib").string().c_str(), "rb").IsLoaded());
}

TEST_F(ChangeTest, AddRunsTheMemberDialogOncePerChosenFile) {
  OpenWorkLibrary();
  std::filesystem::create_directories(folder_ / "in");
  std::vector<std::string> files;
  for (const char* name : {"x.c", "y.c", "z.c"})
    files.push_back(WriteFile(std::string("in/") + name, name));
  std::vector<std::string> paths;
  // The path is read from the client's file_data while the dialog is open, because each chosen
  // file puts its own name there in turn.
  auto record_path = [&](TDialog& d) {
    paths.push_back(theApp->client->file_data.file_name);
    (void)d;
  };
  script_.ExpectFileDialog(files);
  // Every dialog is cancelled, which shows that Cancel skips one file and does not end the run
  // over the remaining ones.
  for (int i = 0; i < 3; ++i)
    script_.ExpectDialog(kDlgAddMember, {Inspect(record_path), Click(IDCANCEL)});
  Command(kCmAddFiles);
  std::string in = (folder_ / "in").string();
  EXPECT_EQ(paths, (std::vector<std::string>{in + "/x.c", in + "/y.c", in + "/z.c"}));
}

}  // namespace
