// pomwin and the real pomrel changing one library in turn: neither loses the other's changes,
// pomwin's windows show pomrel's changes after its next command, and a selected row that pomrel
// removed is reported instead of acted on.
#include <filesystem>
#include <functional>

#include "engine/storage/file_system.h"
#include "tests/support/memory_in_use.h"
#include "tests/support/pomrel_folder.h"
#include "tests/win/pomwin_fixture.h"

namespace {

class BesidePomrelTest : public PomwinTest {
 protected:
  void Pomrel(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {POMREL_BINARY, "-LIB=" + library_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Transcript run = RunProgram(command, CommandLineRun(folder_.string()));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, kCompleted) << arguments.front() << "\n" << run.out;
  }
  // The member names, or the group names, of a window's rows.
  static std::vector<std::string> Names(quorinMDIChild* window) {
    std::vector<std::string> names;
    for (const std::string& row : window->List().Rows()) names.push_back(RowSetName(row));
    return names;
  }
  std::string LastBoxText() const {
    return script_.SeenOf(InteractionKind::kMessageBox).back().text;
  }

  std::string library_ = MakeLibrary("work.lib", {{"a.c", "a one\n"}});
};

TEST_F(BesidePomrelTest, EachProgramKeepsTheOthersChangesAndPomwinShowsThem) {
  OpenLibrary(library_);
  quorinMDIChild* members = Active();
  Command(kCmShowGroups);
  quorinMDIChild* groups = Active();

  // pomrel adds a member and a group; pomwin's next command shows both and adds its own member.
  Pomrel({"-ADD=" + WriteFile("b.c", "b one\n")});
  Pomrel({"-ADD_GROUP=WORK", "-DESC=Work files"});
  EXPECT_EQ(Names(members), (std::vector<std::string>{"A.C"}));
  members->SetFocus();
  script_.ExpectFileDialog({WriteFile("c.c", "c one\n")})
      .ExpectDialog(kDlgAddMember, {TypeText(kIdAddMemberText, "Third"), Click(IDOK)});
  Command(kCmAddFiles);
  EXPECT_EQ(Names(members), (std::vector<std::string>{"A.C", "B.C", "C.C"}));
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"WORK"}));

  // pomrel deletes the version selected in pomwin: the delete is refused with the message, no
  // confirmation is asked, and the row is gone.
  Pomrel({"-ADD=" + WriteFile("c.c", "c two\n")});
  SelectRow("A.C");
  Pomrel({"-DELETE=A.C", "-VERSION=1"});
  script_.ExpectMessageBox(IDOK);
  Command(kCmDeleteVersion);
  EXPECT_EQ(LastBoxText(),
            "MESSAGE NUMBER 1023 \n The selected row is no longer in the library: \n another "
            "program changed it, the lists show it as it is now");
  EXPECT_EQ(Names(members), (std::vector<std::string>{"B.C", "C.C", "C.C"}));
  EXPECT_EQ(members->List().GetSelIndex(), -1);

  // A row that is still there stays selected and is acted on: pomwin deletes pomrel's version 2.
  SelectRow("C.C            2");
  Pomrel({"-ADD=" + WriteFile("d.c", "d one\n")});
  script_.ExpectMessageBox(IDOK);
  Command(kCmDeleteVersion);
  EXPECT_EQ(Names(members), (std::vector<std::string>{"B.C", "C.C", "D.C"}));
  for (const std::string& failure : script_.Failures()) ADD_FAILURE() << failure;
  EXPECT_EQ(script_.Pending(), 0u);

  // A member pomrel only took out of a group is no longer in the group, not the library.
  Pomrel({"-ADD_TO_GROUP=B.C", "-GROUP=WORK"});
  groups->SetFocus();
  SelectRow("WORK");
  Command(kCmShowGroupMembers);
  SelectRow("B.C");
  Pomrel({"-REMOVE_FROM_GROUP=B.C", "-GROUP=WORK"});
  script_.ExpectMessageBox(IDOK);
  Command(kCmRemoveFromGroup);
  EXPECT_EQ(LastBoxText(),
            "MESSAGE NUMBER 1023 \n The selected row is no longer in the group: \n another "
            "program changed it, the lists show it as it is now");

  // Every change of both programs is in the file.
  LIBRARY file(library_.c_str(), "rb");
  ASSERT_TRUE(file.IsLoaded());
  EXPECT_EQ(file.CountEntries(kTypeFile, EntryState::kActive), 3);
  EXPECT_EQ(file.CountEntries(kTypeFile, EntryState::kDeleted), 2);
  EXPECT_EQ(file.CountEntries(kTypeGroup, EntryState::kActive), 1);
  for (const char* name : {"B.C", "C.C", "D.C"}) {
    LIBFILE* found = nullptr;
    EXPECT_EQ(file.Find(std::string_view(name), nullptr, kTypeFile, &found), Result::kOk) << name;
  }
}

}  // namespace

namespace {

// Another program puts another library under the open library's name, or deletes it, while pomwin
// has it open: pomwin shows and changes nothing of it until it knows which library it is.
class ReplacedLibraryTest : public PomwinTest {
 protected:
  // Another program's new library under the name, with its own description and password.
  void Replace(const char* description, const char* password) {
    ASSERT_EQ(LIBRARY::Create(library_.c_str(), description, password), Result::kOk);
  }
  std::string StoredPassword() const {
    LIBRARY file(library_.c_str(), "rb");
    LIBDATA* item = nullptr;
    EXPECT_EQ(file.Find(std::string_view(kPasswordItem), nullptr, kTypeData, &item), Result::kOk);
    return item != nullptr ? item->value : "";
  }
  static DialogAction TypePasswords(const char* old_text, const char* new_text) {
    return Inspect([=](TDialog& d) {
      d.SetDlgItemText(kIdOldPassword, old_text);
      d.SetDlgItemText(kIdNewPasswordText, new_text);
      d.SetDlgItemText(kIdVerifyPassword, new_text);
    });
  }

  std::string library_ = MakeLibrary("open.lib", {{"a.c", "a one\n"}}, "Opened");
};

TEST_F(ReplacedLibraryTest, AReplacementIsShownOnlyWithItsOwnPassword) {
  struct Case {
    const char* typed;  // into the password dialog, or null for cancel
    bool shown;
  };
  for (Case c : {Case{"WRONG", false}, Case{nullptr, false}, Case{"PW", true}}) {
    SCOPED_TRACE(c.typed != nullptr ? c.typed : "cancel");
    library_ = MakeLibrary("open.lib", {{"a.c", "a one\n"}}, "Opened");
    OpenLibrary(library_);
    Replace("Another library", "PW");
    std::vector<DialogAction> password = {Click(IDCANCEL)};
    if (c.typed != nullptr) password = {TypeText(kIdPassword, c.typed), Click(IDOK)};
    script_.ExpectDialog(kDlgPassword, password);
    if (!c.shown) script_.ExpectMessageBox();
    script_.ExpectDialog(kDlgChangePassword, {TypePasswords("", "HACK"), Click(IDOK)});
    if (c.shown) script_.ExpectMessageBox();  // 1008: the library has a password now
    Command(kCmPassword);
    if (c.shown) {
      ASSERT_TRUE(theApp->HasLibrary());
      EXPECT_EQ(theApp->library_window->HeaderLines().at(1),
                "Description: Another library              ");
      EXPECT_EQ(Boxes().back().text, "MESSAGE NUMBER 1008 \n Please enter the old password");
      EXPECT_TRUE(theApp->library_window->List().Rows().empty());
    } else {
      EXPECT_FALSE(theApp->HasLibrary());
      EXPECT_TRUE(Windows().empty());
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].text,
                "MESSAGE NUMBER 1024 \n " + library_ +
                    "\n is no longer the library that was opened: another program replaced or "
                    "changed it. \n Its password was not given, so its windows are closed");
      EXPECT_EQ(script_.Pending(), 1u);  // the password change never opened
      script_ = InteractionScript();
    }
    EXPECT_EQ(StoredPassword(), "PW           ");
    Command(24365);
    script_ = InteractionScript();
  }
}

// The check made against the old library does not carry over to a library put under the name
// while a dialog was open: nothing is written to it.
TEST_F(ReplacedLibraryTest, NoChangeRestsOnACheckMadeAgainstAnotherFile) {
  OpenLibrary(library_);
  script_
      .ExpectDialog(kDlgChangePassword,
                    {TypePasswords("", "HACK"),
                     Inspect([this](TDialog&) { Replace("Another library", "PW"); }), Click(IDOK)})
      .ExpectMessageBox()  // 1013: the password was not changed
      .ExpectDialog(kDlgPassword, {Click(IDCANCEL)})
      .ExpectMessageBox();  // 1024
  Command(kCmPassword);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].text, "MESSAGE NUMBER 1013 \n Failed to change password");
  EXPECT_EQ(Boxes()[1].text.substr(0, 22), "MESSAGE NUMBER 1024 \n ");
  EXPECT_EQ(StoredPassword(), "PW           ");
  EXPECT_FALSE(theApp->HasLibrary());
}

// Without a password the replacement is simply shown as it is: its header read again.
TEST_F(ReplacedLibraryTest, AReplacementWithoutPasswordShowsItsOwnHeader) {
  OpenLibrary(library_);
  Replace("Another library", nullptr);
  std::string created = CreationStamp(LIBRARY(library_.c_str(), "rb").Header().creation_time);
  script_.ExpectDialog(
      kDlgLibraryInfo,
      {Inspect([&](TDialog& d) { EXPECT_EQ(d.GetDlgItemText(kIdInfoCreated), created); }),
       Click(IDOK)});
  Command(kCmLibraryInfo);
  EXPECT_EQ(theApp->library_window->HeaderLines().at(1),
            "Description: Another library              ");
  EXPECT_TRUE(theApp->library_window->List().Rows().empty());
}

// A library another program replaced or removed while a dialog was open: the change is not made,
// and the message says why in words.
TEST_F(ReplacedLibraryTest, AChangeOfALibraryReplacedDuringItsDialogSaysWhy) {
  const std::string not_changed =
      "MESSAGE NUMBER 1016 \n A.C version 1 \n Another program replaced, changed or removed the "
      "library file \n description not changed ";
  struct Case {
    const char* label;
    std::function<void()> meanwhile;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"replaced", [this] { Replace("Another library", nullptr); }, {not_changed}},
      {"removed",
       [this] { std::filesystem::remove(library_); },
       {not_changed,
        "MESSAGE NUMBER 1025 \n " + library_ + "\n no longer exists: its windows are closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    library_ = MakeLibrary("open.lib", {{"a.c", "a one\n"}}, "Opened");
    OpenLibrary(library_);
    SelectRow("A.C");
    script_.ExpectDialog(kDlgModifyMember,
                         {TypeText(kIdModifyMemberText, "x"),
                          Inspect([&](TDialog&) { c.meanwhile(); }), Click(IDOK)});
    for (std::size_t i = 0; i < c.says.size(); ++i) script_.ExpectMessageBox();
    Command(kCmModifyEntry);
    std::vector<std::string> said;
    for (const Interaction& box : Boxes()) said.push_back(box.text);
    EXPECT_EQ(said, c.says);
    Command(24365);
    script_ = InteractionScript();
  }
}

// Another user puts a library under the name that this user may not read (their umask): the
// windows close, saying so, not that the file is no longer a library.
TEST_F(ReplacedLibraryTest, AReplacementThatCannotBeReadClosesTheWindowsAndSaysSo) {
  OpenLibrary(library_);
  SelectRow("A.C");
  Replace("Another user's", nullptr);
  std::filesystem::permissions(
      library_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  script_.ExpectMessageBox();
  WithoutRootsRights([this] { Command(kCmView); });
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "MESSAGE NUMBER 1028 \n " + library_ +
                                 "\n can no longer be read: its windows are closed");
  EXPECT_EQ(Boxes()[0].caption, "Warning");
  EXPECT_FALSE(theApp->HasLibrary());
  EXPECT_TRUE(Windows().empty());
}

TEST_F(ReplacedLibraryTest, ADeletedLibraryClosesItsWindowsAndSaysSo) {
  for (int command : {kCmView, kCmModifyEntry, kCmDeleteVersion}) {
    library_ = MakeLibrary("open.lib", {{"a.c", "a one\n"}}, "Opened");
    OpenLibrary(library_);
    Command(kCmShowGroups);
    theApp->library_window->SetFocus();
    SelectRow("A.C");
    std::filesystem::remove(library_);
    script_.ExpectMessageBox();
    Command(command);
    ASSERT_EQ(Boxes().size(), 1u) << command;
    EXPECT_EQ(Boxes()[0].text,
              "MESSAGE NUMBER 1025 \n " + library_ + "\n no longer exists: its windows are closed");
    EXPECT_FALSE(theApp->HasLibrary());
    EXPECT_TRUE(Windows().empty());
    script_ = InteractionScript();
  }
}

}  // namespace

namespace {

// Another program changes the library again and again while pomwin has it open: pomwin holds the
// library as it is now, not every load it has seen.
TEST_F(BesidePomrelTest, ManyReloadsHoldNoMoreThanTheLibraryAsItIsNow) {
  if (kFreedMemoryIsKept) GTEST_SKIP() << "this build's allocator keeps freed memory";
  {
    LIBRARY library(library_.c_str(), "r+b");
    ASSERT_EQ(library.InOneChange([&] {
      for (int i = 0; i < 4000; ++i) {
        std::string name = "G" + std::to_string(i);
        Result added = library.AddGroup(name.data(), "A group of the library");
        if (added != Result::kOk) return added;
      }
      return Result::kOk;
    }),
              Result::kOk);
  }
  std::int64_t before_open = AnonymousMemoryInUse();
  OpenLibrary(library_);
  auto reload = [&](int i) {
    LIBRARY other(library_.c_str(), "r+b");
    std::string name = "R" + std::to_string(i);
    ASSERT_EQ(other.AddClass(name.data(), "Reload"), Result::kOk);
    script_.ExpectDialog(kDlgLibraryInfo, {Click(IDOK)});
    Command(kCmLibraryInfo);  // any command shows the library as it is now
  };
  reload(0);
  std::int64_t after_one = AnonymousMemoryInUse();
  std::int64_t one_load = after_one - before_open;
  for (int i = 1; i <= 30; ++i) reload(i);
  std::int64_t after_many = AnonymousMemoryInUse();
  EXPECT_LT(after_many, after_one + one_load)
      << "one load " << one_load << " bytes, grew by " << after_many - after_one;
}

}  // namespace

namespace {

// Another program keeps the library locked for longer than pomwin waits: every command that needs
// the library says, in words, that it is in use, and changes nothing.
class LockedLibraryTest : public PomwinTest {
 protected:
  LockedLibraryTest() { theApp->library_options.lock_wait_ms = 0; }
  // The other program's lock: exclusive, as a writer's, or shared, as a reader's.
  void LockElsewhere(LockKind kind) {
    other_ = DefaultFileSystem()->Open(library_.c_str(), "r+b");
    ASSERT_NE(other_, nullptr);
    ASSERT_TRUE(other_->Lock(kind, 0));
  }
  static std::string InUse(const std::string& subject, const char* not_done) {
    return "MESSAGE NUMBER 1016 \n " + subject +
           " \n The library is in use by another program \n " + not_done + " ";
  }

  std::string library_ = MakeLibrary("work.lib", {{"a.c", "a one\n"}});
  std::unique_ptr<FileStream> other_;
};

TEST_F(LockedLibraryTest, EachChangeSaysTheLibraryIsInUse) {
  OpenLibrary(library_);
  const std::string source = WriteFile("b.c", "b one\n");
  struct Case {
    int command;
    std::function<void()> answer;  // the questions and dialogs before the library is needed
    std::string says;
  };
  const Case cases[] = {
      {kCmDeleteVersion, [&] { script_.ExpectMessageBox(IDOK); },
       InUse("A.C version 1", "version not deleted")},
      {kCmModifyEntry,
       [&] {
         script_.ExpectDialog(kDlgModifyMember, {TypeText(kIdModifyMemberText, "x"), Click(IDOK)});
       },
       InUse("A.C version 1", "description not changed")},
      {kCmAddFiles,
       [&] { script_.ExpectFileDialog({source}).ExpectDialog(kDlgAddMember, {Click(IDOK)}); },
       InUse(source, "file not added")},
  };
  for (LockKind kind : {LockKind::kExclusive, LockKind::kShared}) {
    LockElsewhere(kind);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      script_ = InteractionScript();
      SelectRow("A.C");
      ExpectRefused(c.command, c.answer, c.says, library_);
    }
    other_.reset();
  }
}

// A compress reads the open library and replaces the copy's name: either one locked by another
// program makes it fail, saying why.
TEST_F(LockedLibraryTest, ACompressMetByALockSaysWhy) {
  OpenLibrary(library_);
  const std::string copy = MakeLibrary("copy.lib", {});
  const std::string copy_bytes = ReadFile(copy);
  for (const std::string& locked : {library_, copy}) {
    SCOPED_TRACE(locked);
    script_ = InteractionScript();
    other_ = DefaultFileSystem()->Open(locked.c_str(), "r+b");
    ASSERT_TRUE(other_->Lock(LockKind::kExclusive, 0));
    script_.ExpectFileDialog({copy}).ExpectMessageBox(IDOK).ExpectMessageBox();
    Command(kCmCompress);  // the dialog asks before it replaces copy.lib
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].text, "MESSAGE NUMBER 1019 \n Failed to compress library into\n " + copy +
                                   " \n The library is in use by another program");
    EXPECT_EQ(ReadFile(copy), copy_bytes);
    other_.reset();
  }
}

// A library locked as it is opened is in use, not "not a library"; once let go, it opens.
TEST_F(LockedLibraryTest, OpeningALockedLibrarySaysItIsInUse) {
  LockElsewhere(LockKind::kExclusive);
  script_.ExpectFileDialog({library_}).ExpectMessageBox();
  Command(kCmOpenLibrary);
  EXPECT_FALSE(theApp->HasLibrary());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, InUse(library_, "the library is not opened"));
  EXPECT_EQ(Boxes()[0].caption, "Warning");
  other_.reset();
  OpenLibrary(library_);
  EXPECT_TRUE(theApp->HasLibrary());
}

}  // namespace
