// Adding files through dialog 290 and changing a version's description through dialog 270: the
// rows they leave, their warnings, and the extract and compress commands' outcomes.
#include <filesystem>

#include "tests/support/faulty_file_system.h"
#include "tests/support/file_size_limit.h"
#include "tests/win/pomwin_fixture.h"

namespace {

// Most tests start from the library made by OpenWorkLibrary, then compare the window's rows with
// what the engine holds, so that a list and a file that disagree are noticed.
class MemberDialogTest : public PomwinTest {
 protected:
  // Leaves three rows, sorted by name and then version: B.C 1 with 2 bytes, FOO.C 1 with 2 and
  // FOO.C 2 with 3, all described as "N/A". The path is returned for tests that compare the file's
  // bytes.
  std::string OpenWorkLibrary() {
    std::string path =
        MakeLibrary("work.lib", {{"foo.c", "1\n"}, {"foo.c", "22\n"}, {"b.c", "b\n"}});
    OpenLibrary(path);
    return path;
  }
  // A library window row of typed text: blank-filled to its 51 columns.
  static std::string Typed(std::string row) {
    // The name, version and size take 24 columns, which leaves 27 for the description. Rows with
    // the default "N/A" are not filled up and must be compared without this helper. A longer row
    // would be cut here.
    row.resize(51, ' ');
    return row;
  }
  std::string Description(const char* member, const char* version) {
    std::string name = member;
    LIBFILE* found = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. The test therefore runs on after a failed lookup, and the null check below keeps it
    // from using the missing entry.
    EXPECT_EQ(theApp->library->Find(name.data(), version, kTypeFile, &found), Result::kOk)
        << member << version;
    return found != nullptr ? found->Description() : "";
  }
};

TEST_F(MemberDialogTest, AddedVersionsShowTheTypedDescriptionAndKeepNamesWithBlanksWhole) {
  OpenWorkLibrary();
  std::filesystem::create_directories(folder_ / "my sources");
  // Blanks stand in both the folder and the file name, so a path split at blanks anywhere on the
  // way would show up as a wrong dialog text or member name.
  std::string first = WriteFile("my sources/a b.c", "with blanks\n");
  std::string second = WriteFile("my sources/foo.c", "333\n");
  script_.ExpectFileDialog({first, second});
  script_.ExpectDialog(kDlgAddMember,
                       {Inspect([&](TDialog& d) {
                          EXPECT_EQ(d.Template().caption, "Add Member to Library");
                          EXPECT_EQ(d.GetDlgItemText(kIdAddMemberPath), first);
                        }),
                        TypeText(kIdAddMemberText, "Blanks in the name   "), Click(IDOK)});
  // The files get one dialog apiece, in the order chosen. This one adds foo.c, which the library
  // already has twice, so it becomes version 3.
  script_.ExpectDialog(
      kDlgAddMember,
      {Inspect([&](TDialog& d) { EXPECT_EQ(d.GetDlgItemText(kIdAddMemberPath), second); }),
       TypeText(kIdAddMemberText, "A description far longer than the field takes"), Click(IDOK)});
  Command(kCmAddFiles);
  const Interaction chooser = script_.SeenOf(InteractionKind::kFileDialog).back();
  EXPECT_EQ(chooser.caption, "Add to Library");
  EXPECT_EQ(chooser.flags, 0x1206u);
  EXPECT_EQ(chooser.filter, "All Files (*.*)|*.*");
  EXPECT_EQ(Active()->List().Rows(),
            (std::vector<std::string>{Typed("A B.C          1     12 Blanks in the name"),
                                      "B.C            1      2 N/A", "FOO.C          1      2 N/A",
                                      "FOO.C          2      3 N/A",
                                      "FOO.C          3      4 A description far longer th"}));
  // The 18 characters typed are filled with 10 blanks to the stored width of 28, and the three
  // blanks typed at the end vanish in that filling.
  EXPECT_EQ(Description("A B.C", "1"), "Blanks in the name" + std::string(10, ' '));
  EXPECT_EQ(Description("FOO.C", "3"), "A description far longer th ");  // 27 typed, padded to 28
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MemberDialogTest, AFourthActiveVersionIsRefusedWith1015) {
  OpenWorkLibrary();
  // FOO.C starts with two active versions. The first pass adds the third, of 3 bytes, and must
  // succeed; the second offers a fourth, of 4 bytes, and must be refused.
  for (int i = 0; i < 2; ++i) {
    script_.ExpectFileDialog({WriteFile("foo.c", std::string(i + 3, 'x'))})
        .ExpectDialog(kDlgAddMember, {TypeText(kIdAddMemberText, "next"), Click(IDOK)});
    // The dialog is expected in both passes: the refusal comes after the description has been
    // typed and OK clicked, not before.
    if (i == 1) script_.ExpectMessageBox();
    Command(kCmAddFiles);
  }
  ASSERT_EQ(Boxes().size(), 1u);
  const Interaction box = Boxes()[0];
  EXPECT_EQ(box.text,
            "MESSAGE NUMBER 1015 \nNo more than 3 active versions of a file \n"
            "are allowed in the library. \nDelete an old version and try again.");
  EXPECT_EQ(box.caption, "Warning");
  EXPECT_EQ(box.icon, MessageBoxIcon::kExclamation);
  EXPECT_EQ(box.buttons, MessageBoxButtons::kOk);
  EXPECT_TRUE(box.owned);
  // The beep comes before the box.
  const std::vector<Interaction>& seen = script_.Seen();
  EXPECT_EQ(seen[seen.size() - 2].kind, InteractionKind::kBeep);
  // The four rows are B.C and three versions of FOO.C. The engine's count is checked as well, so a
  // refused version cannot be in the file while missing from the list.
  EXPECT_EQ(Active()->List().GetCount(), 4);
  EXPECT_EQ(theApp->library->CountEntries(kTypeFile, EntryState::kActive), 4);
}

TEST_F(MemberDialogTest, AFileGoneBeforeOkGets1016AndTheNextFileItsDialog) {
  OpenWorkLibrary();
  std::string gone = WriteFile("gone.c", "soon gone\n");
  std::string kept = WriteFile("kept.c", "kept\n");
  // The order matters: the warning for the first file comes before the second file's dialog, so a
  // failure neither ends the command nor waits until the end.
  script_.ExpectFileDialog({gone, kept})
      .ExpectDialog(kDlgAddMember,
                    {Inspect([&](TDialog&) { std::filesystem::remove(gone); }), Click(IDOK)})
      .ExpectMessageBox()
      .ExpectDialog(kDlgAddMember, {Click(IDOK)});
  Command(kCmAddFiles);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            "MESSAGE NUMBER 1016 \n " + gone + " \n The file cannot be read \n file not added ");
  EXPECT_EQ(Boxes()[0].caption, "Warning");
  std::vector<std::string> rows = Active()->List().Rows();
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.back(), Typed("KEPT.C         1      5"));  // an empty description shows blanks
  std::string name = "GONE.C";
  LIBENTRY* entry = nullptr;
  // A list without the row is not enough: the library itself must have no entry under that name
  // either.
  EXPECT_EQ(theApp->library->Find(name.data(), nullptr, kTypeModule, &entry), Result::kNotFound);
}

// Several files chosen are added in one change once the last dialog is answered: a disk that
// fills at the second file leaves the first one out as well.
TEST_F(MemberDialogTest, SeveralFilesChosenAreAddedInOneChangeOrNotAtAll) {
  const std::string library = OpenWorkLibrary();
  std::string first = WriteFile("one.c", "1\n");
  std::string second = WriteFile("two.c", std::string(20000, '2'));
  // Used twice with the same files, first with too little room and then without a limit, so the
  // two runs differ in nothing but the space.
  auto answer_both = [&] {
    script_.ExpectFileDialog({first, second})
        .ExpectDialog(kDlgAddMember, {TypeText(kIdAddMemberText, "first"), Click(IDOK)})
        .ExpectDialog(kDlgAddMember, {Click(IDOK)});
  };
  const std::vector<std::string> rows = Active()->List().Rows();
  const std::string before = ReadFile(library);
  answer_both();
  // Two boxes, because the first file is lost along with the second and has to be reported too,
  // although there was room for it.
  script_.ExpectMessageBox().ExpectMessageBox();
  {
    // Room for the first file's records, not for the second file.
    FileSizeLimit full(static_cast<std::int64_t>(before.size()) + 2000);
    Command(kCmAddFiles);
  }
  // Comparing the whole file shows that nothing of the first file stayed behind, not even bytes
  // that no row would reveal.
  EXPECT_EQ(ReadFile(library), before);
  EXPECT_EQ(Active()->List().Rows(), rows);
  ASSERT_EQ(Boxes().size(), 2u) << Boxes()[0].text;
  EXPECT_NE(Boxes()[0].text.find(first), std::string::npos) << Boxes()[0].text;

  // The same add now has to work, so the failed one must have left the open library fit for
  // further changes.
  answer_both();
  Command(kCmAddFiles);
  std::vector<std::string> now = Active()->List().Rows();
  ASSERT_EQ(now.size(), rows.size() + 2);
  // Both names sort after FOO.C, so the new rows follow the old ones and ONE.C stands at the old
  // row count.
  EXPECT_EQ(now[rows.size()], Typed("ONE.C          1      2 first"));
  // OK without typing stores 28 blanks, not the "N/A" of members added without the dialog.
  EXPECT_EQ(Description("TWO.C", "1"), std::string(28, ' '));
}

TEST_F(MemberDialogTest, ANameOverTwelveCharactersIsSaidInWords) {
  OpenWorkLibrary();
  // The name has 13 characters with its extension, one more than a member name may have. It is
  // refused, not cut to fit.
  std::string long_name = WriteFile("thirteen_c.cc", "x\n");
  script_.ExpectFileDialog({long_name})
      .ExpectDialog(kDlgAddMember, {Click(IDOK)})
      .ExpectMessageBox();
  Command(kCmAddFiles);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "MESSAGE NUMBER 1016 \n " + long_name +
                                 " \n Its name is longer than 12 characters \n file not added ");
  EXPECT_EQ(Active()->List().GetCount(), 3);
}

TEST_F(MemberDialogTest, ModifyChangesTheSelectedVersionAndReplacesItsRow) {
  OpenWorkLibrary();
  SelectRow("FOO.C          1");  // the older version: the name alone would find version 2
  script_.ExpectDialog(kDlgModifyMember,
                       {Inspect([](TDialog& d) {
                          EXPECT_EQ(d.Template().caption, "Modify Member in a Library");
                          EXPECT_EQ(d.GetDlgItemText(kIdModifyMemberName), "FOO.C, version 1");
                        }),
                        TypeText(kIdModifyMemberText, "First cut"), Click(IDOK)});
  Command(kCmModifyEntry);
  EXPECT_EQ(Active()->List().Rows(),
            (std::vector<std::string>{"B.C            1      2 N/A",
                                      Typed("FOO.C          1      2 First cut"),
                                      "FOO.C          2      3 N/A"}));
  // "First cut" has 9 characters and gets 19 blanks to reach 28. Version 2 is looked up next
  // because a change made by name alone would have landed there.
  EXPECT_EQ(Description("FOO.C", "1"), "First cut" + std::string(19, ' '));
  EXPECT_EQ(Description("FOO.C", "2"), "N/A");
  EXPECT_TRUE(Boxes().empty());

  // Cancel changes nothing.
  SelectRow("B.C");
  script_.ExpectDialog(kDlgModifyMember, {TypeText(kIdModifyMemberText, "never"), Click(IDCANCEL)});
  Command(kCmModifyEntry);
  EXPECT_EQ(Description("B.C", "1"), "N/A");
}

TEST_F(MemberDialogTest, AModifyThatCannotBeWrittenIsWarnedAndKeepsTheRow) {
  // Declared before the library is opened, and it goes away when the test body ends, while the
  // library belongs to the fixture. That is why the test has to close the library itself at the
  // end.
  FaultyFileSystem faults;
  std::string library = OpenWorkLibrary();
  std::string before = ReadFile(library);
  SelectRow("B.C");
  script_
      .ExpectDialog(
          kDlgModifyMember,
          {TypeText(kIdModifyMemberText, "Lost"),
           Inspect([&](TDialog&) { faults.Arm(1, WriteFault::kNothingWritten); }), Click(IDOK)})
      .ExpectMessageBox();
  Command(kCmModifyEntry);
  faults.Disarm();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            "MESSAGE NUMBER 1016 \n B.C version 1 \n The library file cannot be written \n "
            "description not changed ");
  EXPECT_EQ(Active()->List().GetString(0), "B.C            1      2 N/A");
  // The description held by the open library must be the old one as well, or a later refresh would
  // show text the file never got.
  EXPECT_EQ(Description("B.C", "1"), "N/A");
  EXPECT_EQ(ReadFile(library), before);
  Command(24365);  // the library is closed before the file system goes
}

TEST_F(MemberDialogTest, AnAddIsOneChangeWithItsDescription) {
  FaultyFileSystem faults;
  std::string library = OpenWorkLibrary();
  // Adds one file and makes the write with the number fail_at fail; 0 lets them all through and
  // expects no warning. Arming within the dialog starts the count at the add itself.
  auto add = [&](const std::string& path, int fail_at) {
    script_.ExpectFileDialog({path}).ExpectDialog(
        kDlgAddMember, {TypeText(kIdAddMemberText, "Described"), Inspect([&](TDialog&) {
                          faults.Arm(fail_at, WriteFault::kNothingWritten);
                        }),
                        Click(IDOK)});
    if (fail_at > 0) script_.ExpectMessageBox();
    Command(kCmAddFiles);
    faults.Disarm();
  };
  // A trial run without a fault, needed to learn how many writes an add takes.
  add(WriteFile("probe.c", "probe\n"), 0);
  const int writes = faults.WritesCounted();  // of an add with a description
  // With a single write, the last would also be the first, and its failure could not show whether
  // earlier writes are undone.
  ASSERT_GT(writes, 1);
  // Taken after the trial add, so PROBE.C belongs to the state that the failed add must leave as
  // it was.
  const std::string before = ReadFile(library);
  const std::vector<std::string> rows = Active()->List().Rows();
  std::string later = WriteFile("later.c", "later\n");
  // If an add took five writes, four would succeed here and the fifth fail. The new member must
  // then be missing altogether, and not be present without its description.
  add(later, writes);  // the add's last write fails
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "MESSAGE NUMBER 1016 \n " + later +
                                 " \n The library file cannot be written \n file not added ");
  EXPECT_EQ(Active()->List().Rows(), rows);
  EXPECT_EQ(ReadFile(library), before);
  std::string name = "LATER.C";
  LIBENTRY* entry = nullptr;
  EXPECT_EQ(theApp->library->Find(name.data(), nullptr, kTypeModule, &entry), Result::kNotFound);
  Command(24365);  // the library is closed before the file system goes
}

TEST_F(MemberDialogTest, AModifyOfAVersionDeletedMeanwhileSays1023) {
  std::string library = OpenWorkLibrary();
  SelectRow("FOO.C          1");
  script_
      .ExpectDialog(kDlgModifyMember,
                    {TypeText(kIdModifyMemberText, "Too late"), Inspect([&](TDialog&) {
                       // A second LIBRARY on the same file stands in for another program. It
                       // deletes the version while the dialog is open and is closed at the end of
                       // this function, before OK is clicked.
                       LIBRARY other(library.c_str(), "r+b");
                       std::string member = "FOO.C";
                       EXPECT_EQ(other.DeleteVersion(member.data(), "1"), Result::kOk);
                     }),
                     Click(IDOK)})
      .ExpectMessageBox();
  Command(kCmModifyEntry);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            "MESSAGE NUMBER 1023 \n The selected row is no longer in the library: \n another "
            "program changed it, the lists show it as it is now");
  // The list is read again after the failure: the row for version 1 goes, though this window never
  // deleted it.
  EXPECT_EQ(Active()->List().Rows(), (std::vector<std::string>{"B.C            1      2 N/A",
                                                               "FOO.C          2      3 N/A"}));
  // The typed text must not end up on the version that is left under the same name.
  EXPECT_EQ(Description("FOO.C", "2"), "N/A");
}

TEST_F(MemberDialogTest, AFailedExtractionIsWarned) {
  std::string library = OpenWorkLibrary();
  std::filesystem::create_directories(folder_ / "out.dir");
  struct Case {
    const char* label;
    std::string target;
    bool exists;  // the file dialog asks before it is replaced
  };
  const Case cases[] = {
      {"the open library itself", library, true},
      {"a folder", (folder_ / "out.dir").string(), false},
  };
  for (const Case& c : cases) {
    std::string before = ReadFile(library);
    SelectRow("B.C");
    // After the file dialog comes the question about replacing, for an existing file, then a box
    // answered with OK, and last the warning: three boxes for the library, two for the folder.
    script_.ExpectFileDialog({c.target});
    if (c.exists) script_.ExpectMessageBox(IDOK);
    script_.ExpectMessageBox(IDOK).ExpectMessageBox();
    Command(kCmExtract);
    ASSERT_EQ(Boxes().size(), c.exists ? 3u : 2u) << c.label;
    EXPECT_EQ(Boxes().back().text, "MESSAGE NUMBER 1016 \n " + c.target +
                                       " \n The file cannot be written \n file not extracted ")
        << c.label;
    EXPECT_EQ(Boxes().back().caption, "Warning");
    // Replacing was confirmed, yet the open library must not be overwritten with one of its own
    // members.
    EXPECT_EQ(ReadFile(library), before) << c.label;
    script_ = InteractionScript();
  }
}

TEST_F(MemberDialogTest, CompressWritesACopyReportsItAndKeepsTheLibraryOpen) {
  std::string library = OpenWorkLibrary();
  SelectRow("FOO.C          1");
  // Deleting asks first. The deleted version gives the compression something to leave out, and the
  // bytes are saved afterwards so that they include it.
  script_.ExpectMessageBox(IDOK);
  Command(kCmDeleteVersion);
  std::string before = ReadFile(library);

  // The open library's own file, also under another name, is refused.
  std::filesystem::create_hard_link(library, folder_ / "same.lib");
  for (const std::string& own : {library, (folder_ / "same.lib").string()}) {
    script_ = InteractionScript();
    // It exists: the file dialog asks before it would be replaced.
    script_.ExpectFileDialog({own}).ExpectMessageBox().ExpectMessageBox();
    Command(kCmCompress);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].text, "MESSAGE NUMBER 1018 \n " + own +
                                   "\n is the open library: choose another file for the "
                                   "compressed copy");
    EXPECT_EQ(Boxes()[1].caption, "Warning");
    EXPECT_EQ(ReadFile(library), before);
  }

  script_ = InteractionScript();
  std::string copy = (folder_ / "small.lib").string();
  // One box and no question about replacing, since small.lib does not exist yet.
  script_.ExpectFileDialog({copy}).ExpectMessageBox();
  Command(kCmCompress);
  const Interaction chooser = script_.SeenOf(InteractionKind::kFileDialog)[0];
  EXPECT_EQ(chooser.caption, "Compress Library");
  EXPECT_EQ(chooser.file_kind, FileDialogKind::kSave);
  EXPECT_EQ(chooser.flags, 0x1006u);  // an existing file is confirmed before it is replaced
  EXPECT_EQ(chooser.filter, "Lib Files (*.lib)|*.lib");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "MESSAGE NUMBER 2005 \n Library compressed into\n " + copy);
  EXPECT_EQ(Boxes()[0].caption, "Information");
  EXPECT_EQ(Boxes()[0].icon, MessageBoxIcon::kExclamation);  // as every numbered message
  EXPECT_TRUE(theApp->HasLibrary());
  // The open library still holds its deleted version: compressing writes to the copy and leaves
  // the source alone.
  EXPECT_EQ(ReadFile(library), before);
  LIBRARY compressed(copy.c_str(), "r+b");
  // FOO.C 2 and B.C 1 are carried over. The deleted FOO.C 1 is left out entirely, not copied with
  // its mark.
  EXPECT_EQ(compressed.CountEntries(kTypeFile, EntryState::kActive), 2);
  EXPECT_EQ(compressed.CountEntries(kTypeFile, EntryState::kDeleted), 0);

  script_ = InteractionScript();
  // The folder does not exist, so the copy cannot be created. The warning has its own number and
  // names the target and the reason.
  std::string nowhere = (folder_ / "missing" / "x.lib").string();
  script_.ExpectFileDialog({nowhere}).ExpectMessageBox();
  Command(kCmCompress);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "MESSAGE NUMBER 1019 \n Failed to compress library into\n " +
                                 nowhere + " \n The file cannot be written");
  EXPECT_EQ(Boxes()[0].caption, "Warning");
}

}  // namespace
