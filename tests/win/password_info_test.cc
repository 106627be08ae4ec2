// The library-wide dialogs: "Change Library Password" (380), "Change Library Description" (350)
// and "Library Information" (100); the rewrites they make in place; and, for the library commands,
// their enablers in each window kind and message 1000 without a selection.
#include <QWidget>
#include <filesystem>

#include "tests/support/faulty_file_system.h"
#include "tests/win/pomwin_fixture.h"
#include "win/data_items.h"

namespace {

// Helpers for tests that script a dialog and then compare what the program showed with what the
// library file holds.
class LibraryDialogTest : public PomwinTest {
 protected:
  // Looks only at the record directly before each box. Beep, box, beep, box passes; beep, box, box
  // fails at the second box, and a box in first place fails because nothing precedes it.
  bool BeepsBeforeEachBox() const {
    const std::vector<Interaction>& seen = script_.Seen();
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].kind == InteractionKind::kMessageBox &&
          (i == 0 || seen[i - 1].kind != InteractionKind::kBeep)) {
        return false;
      }
    }
    return true;
  }
  // Opens the file anew on every call, so the answer comes from what was written and not from
  // values the running program keeps in memory. The result includes the padding blanks.
  std::string StoredValue(const std::string& path, const char* item) {
    LIBRARY library(path.c_str(), "r+b");
    return DataValue(library, item);
  }
  // Types into the three fields of 380 and presses OK.
  static std::vector<DialogAction> Passwords(const char* old_text, const char* new_text,
                                             const char* verify) {
    return {TypeText(kIdOldPassword, old_text), TypeText(kIdNewPasswordText, new_text),
            TypeText(kIdVerifyPassword, verify), Click(IDOK)};
  }
  // A check to run after a refused OK: the dialog must still be up with the typed texts untouched.
  // The strings are captured by value because the action runs later, when the arguments are gone.
  static DialogAction StillOpenWith(const std::string& old_text, const std::string& new_text,
                                    const std::string& verify) {
    return Inspect([=](TDialog& d) {
      EXPECT_TRUE(d.IsOpen());
      EXPECT_EQ(d.GetDlgItemText(kIdOldPassword), old_text);
      EXPECT_EQ(d.GetDlgItemText(kIdNewPasswordText), new_text);
      EXPECT_EQ(d.GetDlgItemText(kIdVerifyPassword), verify);
    });
  }
};

// Rows often break several rules at once, and the message shows which check comes first. With all
// three fields empty only 1008 appears; with the old password given and the other two empty, only
// 1009. "SECRE" shows that a mere beginning of the password does not match.
TEST_F(LibraryDialogTest, PasswordChecksRunInTheOrderOfTheirSteps) {
  std::string path = MakeLibrary("locked.lib", {{"a.c", "a\n"}}, "Locked", "SECRET");
  OpenLibrary(path, "SECRET");
  struct Case {
    const char* old_text;
    const char* new_text;
    const char* verify;
    const char* message;
  };
  const Case cases[] = {
      {"", "", "", "MESSAGE NUMBER 1008 \n Please enter the old password"},
      {"SECRET", "", "", "MESSAGE NUMBER 1009 \n Please enter the new password"},
      {"SECRET", "NEW", "", "MESSAGE NUMBER 1010 \n Please verify the new password"},
      {"WRONG", "NEW", "NEW", "MESSAGE NUMBER 1011 \n Old password is incorrect"},
      {"SECRE", "NEW", "NEW", "MESSAGE NUMBER 1011 \n Old password is incorrect"},
      {"SECRET", "NEW", "NEX", "MESSAGE NUMBER 1012 \n New password does not match verfiy"},
  };
  for (const Case& c : cases) {
    std::vector<DialogAction> actions = Passwords(c.old_text, c.new_text, c.verify);
    // The refusal leaves the dialog open, so the script inspects it and then has to cancel to end
    // it. Cancelling adds no box of its own, hence the single expected message.
    actions.push_back(StillOpenWith(c.old_text, c.new_text, c.verify));
    actions.push_back(Click(IDCANCEL));
    script_.ExpectDialog(kDlgChangePassword, actions).ExpectMessageBox();
    Command(kCmPassword);
    ASSERT_EQ(Boxes().size(), 1u) << c.message;
    EXPECT_EQ(Boxes()[0].text, c.message);
    EXPECT_EQ(Boxes()[0].caption, "Warning");
    EXPECT_EQ(Boxes()[0].icon, MessageBoxIcon::kExclamation);
    EXPECT_EQ(Boxes()[0].buttons, MessageBoxButtons::kOk);
    script_ = InteractionScript();
  }
  // After all the refusals the stored password is the first one, padded with blanks to 13
  // characters.
  EXPECT_EQ(StoredValue(path, kPasswordItem), "SECRET       ");
}

// Everything is typed in small letters. "secret" has to match the stored "SECRET", and "newpw" has
// to end up as "NEWPW" plus eight blanks, 13 characters in all.
TEST_F(LibraryDialogTest, APasswordChangeIsStoredInCapitalsAndNeededForTheNextChange) {
  std::string path = MakeLibrary("locked.lib", {{"a.c", "a\n"}}, "Locked", "SECRET");
  OpenLibrary(path, "SECRET");
  // Taken before the change, to show later that the new password replaced the old one in place and
  // added nothing to the file.
  auto length = std::filesystem::file_size(path);
  std::vector<DialogAction> change = Passwords("secret", "newpw", "newpw");
  // Put in front of the typing actions, so the caption and the masked fields are checked before
  // anything is entered.
  change.insert(change.begin(), Inspect([](TDialog& d) {
                  EXPECT_EQ(d.Template().caption, "Change Library Password");
                  for (int id : {kIdOldPassword, kIdNewPasswordText, kIdVerifyPassword})
                    EXPECT_TRUE(d.Edit(id)->IsMasked());
                }));
  script_.ExpectDialog(kDlgChangePassword, change).ExpectMessageBox();
  Command(kCmPassword);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "MESSAGE NUMBER 2003 \n Password changed okay");
  EXPECT_EQ(Boxes()[0].caption, "Information");
  EXPECT_EQ(StoredValue(path, kPasswordItem), "NEWPW        ");
  EXPECT_EQ(std::filesystem::file_size(path), length);

  // The old password no longer opens the next change; the new one does.
  script_ = InteractionScript();
  // Both attempts run in one dialog: the first OK is refused and leaves it open, so the second set
  // of four actions types over the fields and presses OK again. That gives one dialog and two
  // boxes.
  std::vector<DialogAction> retry = Passwords("SECRET", "THIRD", "THIRD");
  for (DialogAction& action : Passwords("NEWPW", "THIRD", "THIRD")) retry.push_back(action);
  script_.ExpectDialog(kDlgChangePassword, retry).ExpectMessageBox().ExpectMessageBox();
  Command(kCmPassword);
  EXPECT_EQ(Boxes().at(0).text, "MESSAGE NUMBER 1011 \n Old password is incorrect");
  EXPECT_EQ(Boxes().at(1).text, "MESSAGE NUMBER 2003 \n Password changed okay");
  EXPECT_EQ(StoredValue(path, kPasswordItem), "THIRD        ");

  // The library reopens with the new password only.
  Command(24365);
  // The replaced password must leave the program without a library. The next line then starts from
  // the same closed state and shows that the newest password opens it.
  OpenLibrary(path, "NEWPW");
  EXPECT_FALSE(theApp->HasLibrary());
  OpenLibrary(path, "THIRD");
  EXPECT_TRUE(theApp->HasLibrary());
}

// Here an empty old password is the right answer and goes through to 2003, whereas the library
// with a password refuses it with 1008. Typing something where none is set counts as a wrong
// password, 1011.
TEST_F(LibraryDialogTest, ALibraryWithoutPasswordTakesOnlyAnEmptyOldPassword) {
  std::string path = MakeLibrary("open.lib", {{"a.c", "a\n"}});
  OpenLibrary(path);
  std::vector<DialogAction> retry = Passwords("ANY", "PW", "PW");
  for (DialogAction& action : Passwords("", "PW", "PW")) retry.push_back(action);
  script_.ExpectDialog(kDlgChangePassword, retry).ExpectMessageBox().ExpectMessageBox();
  Command(kCmPassword);
  EXPECT_EQ(Boxes().at(0).text, "MESSAGE NUMBER 1011 \n Old password is incorrect");
  EXPECT_EQ(Boxes().at(1).text, "MESSAGE NUMBER 2003 \n Password changed okay");
  EXPECT_EQ(StoredValue(path, kPasswordItem), "PW           ");
}

// Three blanks count as no description: the prompt appears and the dialog stays open for a second
// try. The blanks typed after the second text are not kept as such, as the value is padded to its
// full length anyway.
TEST_F(LibraryDialogTest, AnEmptyDescriptionIsPromptedForAndANewOneShowsInTheHeader) {
  std::string path = MakeLibrary("work.lib", {{"a.c", "a\n"}}, "Old text");
  OpenLibrary(path);
  script_.ExpectDialog(
      kDlgDescription,
      {Inspect([](TDialog& d) { EXPECT_EQ(d.Template().caption, "Change Library Description"); }),
       TypeText(kIdLibraryText, "   "), Click(IDOK),
       Inspect([](TDialog& d) { EXPECT_TRUE(d.IsOpen()); }),
       TypeText(kIdLibraryText, "Release 2 sources  "), Click(IDOK)});
  // One box for the prompt and one for the success message, both met while the single dialog
  // command runs.
  script_.ExpectMessageBox().ExpectMessageBox();
  Command(kCmDescription);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].text, "MESSAGE NUMBER 4000 \nPlease enter the new description");
  EXPECT_EQ(Boxes()[0].caption, "Prompt");
  EXPECT_EQ(Boxes()[0].icon, MessageBoxIcon::kExclamation);
  EXPECT_EQ(Boxes()[0].buttons, MessageBoxButtons::kOk);
  EXPECT_TRUE(Boxes()[0].owned);
  EXPECT_TRUE(BeepsBeforeEachBox());
  EXPECT_EQ(Boxes()[1].text, "MESSAGE NUMBER 2004 \n Library description changed okay");
  // The text has 17 characters, so 11 blanks bring it to the stored length of 28. The header line
  // shows the padded value and one more blank.
  std::string padded = "Release 2 sources" + std::string(11, ' ');
  EXPECT_EQ(StoredValue(path, kDescriptionItem), padded);
  EXPECT_EQ(theApp->library_window->HeaderLines().at(1), "Description: " + padded + " ");
}

// Libraries made elsewhere may hold shorter values; a value is rewritten at its own length or not
// at all, and a write that fails is reported and changes nothing.
TEST_F(LibraryDialogTest, RewritesKeepTheStoredLengthAndReportFailures) {
  // One run of a command. No row combines short_value with fail_write, so each refusal has a
  // single cause: a value that is too long or a write that fails.
  struct Case {
    const char* label;
    int dialog;
    int command;
    const char* item;
    const char* short_value;  // null: the usual padded value
    std::vector<DialogAction> actions;
    bool fail_write;
    const char* message;
    // Compared as a beginning only, so "Old text" matches the description whatever padding follows
    // it. Where blanks matter they are spelled out, as in "Tiny ".
    const char* stored_after;
  };
  // The short values are five characters long. "ABCDE" fits exactly, "Tiny" is filled up with one
  // blank, and the six characters of "ABCDEF" and "Longer" are refused with 1013 and 1014.
  const Case cases[] = {
      {"password fits", kDlgChangePassword, kCmPassword, kPasswordItem, "PW   ",
       Passwords("PW", "ABCDE", "ABCDE"), false, "MESSAGE NUMBER 2003 \n Password changed okay",
       "ABCDE"},
      {"password too long", kDlgChangePassword, kCmPassword, kPasswordItem, "PW   ",
       Passwords("PW", "ABCDEF", "ABCDEF"), false,
       "MESSAGE NUMBER 1013 \n Failed to change password", "PW   "},
      {"password write fails", kDlgChangePassword, kCmPassword, kPasswordItem, nullptr,
       Passwords("", "PW", "PW"), true, "MESSAGE NUMBER 1013 \n Failed to change password",
       "             "},
      {"description fits",
       kDlgDescription,
       kCmDescription,
       kDescriptionItem,
       "Short",
       {TypeText(kIdLibraryText, "Tiny"), Click(IDOK)},
       false,
       "MESSAGE NUMBER 2004 \n Library description changed okay",
       "Tiny "},
      {"description too long",
       kDlgDescription,
       kCmDescription,
       kDescriptionItem,
       "Short",
       {TypeText(kIdLibraryText, "Longer"), Click(IDOK)},
       false,
       "MESSAGE NUMBER 1014 \n Failed to change library description",
       "Short"},
      {"description write fails",
       kDlgDescription,
       kCmDescription,
       kDescriptionItem,
       nullptr,
       {TypeText(kIdLibraryText, "New"), Click(IDOK)},
       true,
       "MESSAGE NUMBER 1014 \n Failed to change library description",
       "Old text"},
  };
  for (const Case& c : cases) {
    std::string path = MakeLibrary("work.lib", {{"a.c", "a\n"}}, "Old text");
    // Swaps the usual padded item for a shorter one: the old entry is marked deleted first, then
    // the same name is added again. The block closes this LIBRARY before the program opens the
    // file.
    if (c.short_value != nullptr) {
      LIBRARY library(path.c_str(), "r+b");
      std::string name = c.item;
      LIBENTRY* usual = nullptr;
      ASSERT_EQ(library.Find(name.data(), nullptr, kTypeData, &usual), Result::kOk);
      ASSERT_EQ(library.MarkDeleted(usual), Result::kOk);
      ASSERT_EQ(library.AddData(name.data(), c.short_value), Result::kOk);
    }
    // Read after the swap above, so that the comparisons below measure the command alone.
    std::string before = ReadFile(path);
    FaultyFileSystem faults;
    // Only the password rows with a short value start from a library that has a password, "PW".
    // For the others the null pointer means that no password dialog is expected.
    OpenLibrary(path,
                std::string(c.item) == kPasswordItem && c.short_value != nullptr ? "PW" : nullptr);
    // The program keeps its own copies of both values. They are saved here because a failed write
    // must leave them as they were, too.
    std::string app_password = theApp->password, app_description = theApp->description;
    std::vector<DialogAction> actions = c.actions;
    // Inserted just before the final Click(IDOK), so opening the library and filling in the fields
    // run undisturbed and the fault meets the save. The action holds faults by reference, which
    // works because the dialog runs inside Command below.
    if (c.fail_write)
      actions.insert(actions.end() - 1,
                     Inspect([&](TDialog&) { faults.Arm(1, WriteFault::kNothingWritten); }));
    script_.ExpectDialog(c.dialog, actions).ExpectMessageBox();
    Command(c.command);
    faults.Disarm();
    ASSERT_EQ(Boxes().size(), 1u) << c.label;
    EXPECT_EQ(Boxes()[0].text, c.message) << c.label;
    // Read through the library the program still has open, so this is the value it would go on
    // using. The ReadFile comparisons then look at the file itself.
    std::string stored = DataValue(*theApp->library, c.item);
    EXPECT_EQ(stored.substr(0, std::string(c.stored_after).size()), c.stored_after) << c.label;
    EXPECT_EQ(ReadFile(path).size(), before.size()) << c.label;  // the item never grows
    // A refused or failed change has to leave the file the same byte for byte, not merely the same
    // size.
    if (std::string(c.message).find("Failed") != std::string::npos) {
      EXPECT_EQ(ReadFile(path), before) << c.label;
      EXPECT_EQ(theApp->password, app_password) << c.label;
      EXPECT_EQ(theApp->description, app_description) << c.label;
    }
    Command(24365);  // the library is closed before the file system goes
    // Every row builds its library under the same name, so the old file is taken away before the
    // next one is created.
    std::filesystem::remove(path);
    script_ = InteractionScript();
  }
}

// The library is copied into nested folders with long names so that its path needs much room. The
// whole path must be shown, stay within the dialog's width and touch no other visible control.
TEST_F(LibraryDialogTest, InfoShowsALongPathWholeAndClearOfItsIcon) {
  std::filesystem::path folder = folder_ / "a folder with a rather long name" / "and another one";
  std::filesystem::create_directories(folder);
  std::string path = (folder / "library with long name.lib").string();
  std::filesystem::copy_file(MakeLibrary("a.lib", {{"a.c", "a\n"}}), path);
  OpenLibrary(path);
  script_.ExpectDialog(kDlgLibraryInfo,
                       {Inspect([&](TDialog& d) {
                          EXPECT_EQ(d.GetDlgItemText(kIdLibraryPath), path);
                          EXPECT_EQ(d.LayoutFaults(), std::vector<std::string>{});
                          QWidget* label = d.Static(kIdLibraryPath)->Widget();
                          EXPECT_LE(label->geometry().right(), d.Widget()->width());
                          for (QWidget* other : d.Widget()->findChildren<QWidget*>()) {
                            // The label would overlap itself, and hidden controls take up no
                            // visible room, so both are passed over.
                            if (other == label || !other->isVisible()) continue;
                            EXPECT_FALSE(other->geometry().intersects(label->geometry()))
                                << "a control overlaps the path";
                          }
                        }),
                        Click(IDOK)});
  Command(kCmLibraryInfo);
}

TEST_F(LibraryDialogTest, InfoShowsTheCountsMaximaAndStamp) {
  std::string path = (folder_ / "fresh.lib").string();
  // The library is made through the program's own command, so its maxima are the ones a new
  // library gets and not those of the fixture's helper.
  script_.ExpectFileDialog({path}).ExpectDialog(kDlgNewLibrary, {Click(IDOK)}).ExpectMessageBox();
  Command(kCmNewLibrary);
  OpenLibrary(path);
  // Builds the check for one showing of the dialog. The inner lambda copies what it uses because
  // it runs after this call has returned, when the two parameters no longer exist.
  auto info = [&](const char* active, const char* deleted) {
    return Inspect([=](TDialog& d) {
      EXPECT_EQ(d.Template().caption, "Library Information");
      EXPECT_EQ(d.Button(IDCANCEL), nullptr);  // OK only
      EXPECT_EQ(d.GetDlgItemText(kIdLibraryPath), path);
      EXPECT_EQ(d.GetDlgItemText(kIdInfoCreated),
                CreationStamp(theApp->library->Header().creation_time));
      EXPECT_EQ(d.GetDlgItemText(kIdInfoActive), active);
      EXPECT_EQ(d.GetDlgItemText(kIdInfoDeleted), deleted);
      // Three is written out here, while the maxima for groups and classes are compared with the
      // header of the open library.
      EXPECT_EQ(d.GetDlgItemText(kIdInfoMaxActive), "3");
      EXPECT_EQ(d.GetDlgItemText(kIdInfoMaxGroups),
                std::to_string(theApp->library->Header().max_groups_per_module));
      EXPECT_EQ(d.GetDlgItemText(kIdInfoMaxClasses),
                std::to_string(theApp->library->Header().max_classes_per_module));
    });
  };
  script_.ExpectDialog(kDlgLibraryInfo, {info("0", "0"), Click(IDOK)});
  Command(kCmLibraryInfo);

  script_.ExpectFileDialog({WriteFile("a.c", "a\n"), WriteFile("b.c", "b\n")})
      .ExpectDialog(kDlgAddMember, {Click(IDOK)})
      .ExpectDialog(kDlgAddMember, {Click(IDOK)});
  Command(kCmAddFiles);
  SelectRow("A.C");
  // One script serves both commands below: the box answers the delete confirmation with OK, then
  // the information dialog opens. Of the two files added, one now counts as active and one as
  // deleted, so a deleted version is still counted.
  script_.ExpectMessageBox(IDOK).ExpectDialog(kDlgLibraryInfo, {info("1", "1"), Click(IDOK)});
  Command(kCmDeleteVersion);
  Command(kCmLibraryInfo);
}

// The library commands of the tool bar and the Options menus, in every kind of library window.
TEST_F(LibraryDialogTest, EachLibraryCommandIsEnabledInTheWindowsItServes) {
  std::string path = MakeLibrary("work.lib", {{"a.c", "a\n"}});
  AddWorkGroupAndRelease(path, "A.C", "A.C");
  OpenLibrary(path);
  const std::vector<int> commands = {760, 710, 700, 750, 691, 730, 680, 720};
  // Returns the enabled commands in the order of the list above, so the expected lists must keep
  // that order as well. Where a command is also in the menu, both places have to agree.
  auto enabled = [&] {
    TDecoratedMDIFrame& frame = *theApp->frame;
    frame.OpenMenu("&Options");
    std::vector<int> on;
    for (int command : commands) {
      bool button = frame.ButtonEnabled(command);
      if (frame.HasMenuItem(command)) {
        EXPECT_EQ(frame.MenuItemEnabled(command), button) << command;
      }
      if (button) on.push_back(command);
    }
    return on;
  };
  // These four work in every window visited below. The next list adds 700, for the windows that
  // show members; the library's own window has all eight.
  const std::vector<int> library_wide = {691, 730, 680, 720};
  const std::vector<int> with_extract = {700, 691, 730, 680, 720};
  EXPECT_EQ(enabled(), commands);
  Command(kCmShowGroups);
  EXPECT_EQ(enabled(), library_wide);
  SelectRow("WORK");
  Command(kCmShowGroupMembers);
  EXPECT_EQ(enabled(), with_extract);
  // Back to the library window, since the classes are to be asked for from there and not from the
  // group's member list.
  theApp->library_window->SetFocus();
  Command(kCmShowClasses);
  EXPECT_EQ(enabled(), library_wide);
  SelectRow("REL1");
  Command(kCmShowClassMembers);
  EXPECT_EQ(enabled(), with_extract);
  SelectRow("A.C");
  Command(kCmView);
  EXPECT_EQ(Active()->Kind(), kKindMemberView);
  EXPECT_EQ(enabled(), with_extract);
}

TEST_F(LibraryDialogTest, RowCommandsWithoutASelectionShowMessage1000) {
  OpenLibrary(MakeLibrary("work.lib", {{"a.c", "a\n"}}));
  // Drops what opening the library recorded, so that the first command starts with an empty record
  // like the later ones.
  script_ = InteractionScript();
  // No row is selected, so each command must stop at message 1000, before any confirmation, dialog
  // or file dialog of its own.
  for (int command : {kCmDeleteVersion, kCmModifyEntry, kCmExtract}) {
    script_.ExpectMessageBox();
    Command(command);
    ASSERT_EQ(Boxes().size(), 1u) << command;
    EXPECT_EQ(Boxes()[0].text, "MESSAGE NUMBER 1000 \n Please select from the list") << command;
    EXPECT_EQ(script_.SeenOf(InteractionKind::kDialog).size(), 0u) << command;
    EXPECT_EQ(script_.SeenOf(InteractionKind::kFileDialog).size(), 0u) << command;
    script_ = InteractionScript();
  }
  // The delete command was among those tried, so the one member must still be active.
  EXPECT_EQ(theApp->library->CountEntries(kTypeFile, EntryState::kActive), 1);
}

}  // namespace
