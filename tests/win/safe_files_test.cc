// pomwin and libraries it may not change or cannot trust: a library that cannot be written is
// opened for reading, says so once, and refuses every changing command with a numbered message; a
// version whose data do not match their checksum is shown and extracted with a warning; a change
// another program cut short, that pomwin cannot mend, is said as the engine says it (message 1027);
// a change refused because the library has other names says why, whichever command asked for it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/journal.h"
#include "tests/win/pomwin_fixture.h"

namespace {

class ReadOnlyLibraryTest : public PomwinTest {
 protected:
  // work.lib holds FOO.C and B.C, the group WORK with FOO.C and the class REL1 with B.C version
  // 1; it is made read-only (0444) and opened without the rights that would let a root test
  // process write it anyway.
  void OpenReadOnly() {
    path_ = MakeLibrary("work.lib", {{"foo.c", "1\n"}, {"b.c", "b\n"}});
    AddWorkGroupAndRelease(path_, "FOO.C", "B.C");
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    bytes_ = ReadFile(path_);
    OpenAsReader();
  }
  // Chooses path_ in the Open dialog, as a user without root's rights when the test has them.
  void OpenAsReader() {
    script_.ExpectFileDialog({path_}).ExpectMessageBox();
    WithoutRootsRights([this] { Command(kCmOpenLibrary); });
  }

  std::string path_;
  std::string bytes_;
};

TEST_F(ReadOnlyLibraryTest, OpensForReadingAndSaysSoOnce) {
  OpenReadOnly();
  ASSERT_TRUE(theApp->HasLibrary());
  EXPECT_TRUE(theApp->library->IsReadOnly());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            "MESSAGE NUMBER 1020 \n The library is read-only: it can be viewed and extracted only");
  EXPECT_EQ(Boxes()[0].caption, "Warning");
  EXPECT_EQ(theApp->library_window->List().GetCount(), 2);

  // Reading commands work and say nothing more.
  Command(kCmShowGroups);
  EXPECT_EQ(theApp->groups_window->List().GetCount(), 1);
  theApp->library_window->SetFocus();
  SelectRow("FOO.C");
  Command(kCmView);
  EXPECT_EQ(Active()->Kind(), kKindMemberView);
  EXPECT_EQ(Boxes().size(), 1u);
  // After the message, every window of the library still says it.
  std::vector<std::string> titles;
  for (quorinMDIChild* window : Windows()) titles.push_back(window->Title());
  EXPECT_EQ(titles, (std::vector<std::string>{"Library (read-only)", "Library Groups (read-only)",
                                              "View Library Member (read-only)"}));
}

TEST_F(ReadOnlyLibraryTest, EveryChangingCommandIsRefusedWithMessage1021) {
  OpenReadOnly();
  struct Place {
    int show;         // the command that opens the window whose menu holds them (0: none)
    const char* row;  // selected there
    std::vector<int> commands;
  };
  const Place places[] = {
      {0, "FOO.C", {kCmDeleteVersion, kCmModifyEntry, kCmAddFiles, kCmPassword, kCmDescription}},
      {kCmShowGroups, "WORK", {kCmNewGroup, kCmDeleteGroup, kCmModifyGroup}},
      {kCmShowGroupMembers, "FOO.C", {kCmAddToGroup, kCmRemoveFromGroup}},
      {kCmShowClasses, "REL1", {kCmNewClass, kCmDeleteClass, kCmModifyClass}},
      {kCmShowClassMembers, "B.C", {kCmAddToClass, kCmRemoveFromClass}},
  };
  for (const Place& place : places) {
    if (place.show == kCmShowGroups || place.show == kCmShowClasses) {
      theApp->library_window->SetFocus();
    }
    if (place.show != 0) Command(place.show);
    SelectRow(place.row);
    for (int command : place.commands) {
      SCOPED_TRACE(command);
      std::size_t seen = Boxes().size();
      script_.ExpectMessageBox();
      Command(command);
      ASSERT_EQ(Boxes().size(), seen + 1);
      EXPECT_EQ(Boxes().back().text,
                "MESSAGE NUMBER 1021 \n The library is read-only: nothing was changed");
      EXPECT_EQ(Boxes().back().caption, "Warning");
    }
  }
  EXPECT_EQ(ReadFile(path_), bytes_);
  EXPECT_EQ(theApp->library_window->List().GetCount(), 2);
}

// A library with other names (hard links) is read, never changed: every changing command says so
// once it is asked (after its question or dialog), and neither the file nor a window's rows change.
TEST_F(ReadOnlyLibraryTest, EveryChangeRefusedForHardLinksSaysWhy) {
  path_ = MakeLibrary("work.lib", {{"foo.c", "1\n"}, {"b.c", "b\n"}});
  AddWorkGroupAndRelease(path_, "FOO.C", "B.C");
  std::filesystem::create_hard_link(path_, folder_ / "other.lib");
  bytes_ = ReadFile(path_);
  OpenLibrary(path_);
  ASSERT_TRUE(theApp->HasLibrary());
  const std::string source = WriteFile("new.c", "new\n");
  auto refused = [&](const std::string& subject, const char* not_done) {
    return "MESSAGE NUMBER 1016 \n " + subject + " \n " + path_ +
           " has other names (hard links): a change stopped halfway through one would go unseen "
           "through another, so it is only read - nothing changed \n " +
           not_done + " ";
  };
  auto dialog = [&](int id, std::vector<DialogAction> actions) {
    return [this, id, actions] { script_.ExpectDialog(id, actions); };
  };
  auto confirmed = [&] { script_.ExpectMessageBox(IDOK); };
  struct Case {
    int show;         // the command that opens the window the command works in (0: none)
    const char* row;  // selected there
    int command;
    std::function<void()> answer;  // the question or dialog before the change
    std::string says;
  };
  const Case cases[] = {
      {0, "FOO.C", kCmDeleteVersion, confirmed, refused("FOO.C version 1", "version not deleted")},
      {0, "FOO.C", kCmModifyEntry,
       dialog(kDlgModifyMember, {TypeText(kIdModifyMemberText, "new"), Click(IDOK)}),
       refused("FOO.C version 1", "description not changed")},
      {0, "FOO.C", kCmAddFiles,
       [&] { script_.ExpectFileDialog({source}).ExpectDialog(kDlgAddMember, {Click(IDOK)}); },
       refused(source, "file not added")},
      {0, "FOO.C", kCmPassword,
       dialog(kDlgChangePassword, {TypeText(kIdNewPasswordText, "NEW"),
                                   TypeText(kIdVerifyPassword, "NEW"), Click(IDOK)}),
       "MESSAGE NUMBER 1013 \n Failed to change password"},
      {0, "FOO.C", kCmDescription,
       dialog(kDlgDescription, {TypeText(kIdLibraryText, "New"), Click(IDOK)}),
       "MESSAGE NUMBER 1014 \n Failed to change library description"},
      {kCmShowGroups, "WORK", kCmNewGroup,
       dialog(kDlgNewGroup, {TypeText(kIdNewGroupName, "NEW"), Click(IDOK)}),
       "MESSAGE NUMBER 1003 \n Failed to create group"},
      {0, "WORK", kCmDeleteGroup, confirmed, refused("WORK", "group not deleted")},
      {0, "WORK", kCmModifyGroup,
       dialog(kDlgModifyGroup, {TypeText(kIdModifySetText, "New"), Click(IDOK)}),
       refused("WORK", "description not changed")},
      {kCmShowGroupMembers, "FOO.C", kCmAddToGroup,
       dialog(kDlgAddToGroup, {SelectRows(kIdGroupCandidates, {0}), Click(IDOK)}),
       refused("WORK", "members not added to the group")},
      {0, "FOO.C", kCmRemoveFromGroup, [] {},
       refused("FOO.C", "member not removed from the group")},
      {kCmShowClasses, "REL1", kCmNewClass,
       dialog(kDlgNewClass, {TypeText(kIdNewClassName, "NEW"), Click(IDOK)}),
       "MESSAGE NUMBER 1006 \n Failed to create class"},
      {0, "REL1", kCmDeleteClass, confirmed, refused("REL1", "class not deleted")},
      {0, "REL1", kCmModifyClass,
       dialog(kDlgModifyClass, {TypeText(kIdModifySetText, "New"), Click(IDOK)}),
       refused("REL1", "description not changed")},
      {kCmShowClassMembers, "B.C", kCmAddToClass,
       dialog(kDlgAddToClass, {SelectRows(kIdClassCandidates, {0}), Click(IDOK)}),
       refused("REL1", "versions not added to the class")},
      {0, "B.C", kCmRemoveFromClass, [] {},
       refused("B.C version 1", "version not removed from the class")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    script_ = InteractionScript();
    if (c.show == kCmShowGroups || c.show == kCmShowClasses) theApp->library_window->SetFocus();
    if (c.show != 0) Command(c.show);
    SelectRow(c.row);
    ExpectRefused(c.command, c.answer, c.says, path_);
  }
  EXPECT_EQ(ReadFile(path_), bytes_);
}

// A journal of work.lib that no live writer holds, as a writer killed after its journal's first
// part leaves it; or, with foreign, one whose library had another head before its change.
class CutShortTest : public ReadOnlyLibraryTest {
 protected:
  void SetUp() override {
    path_ = MakeLibrary("work.lib", {{"foo.c", "1\n"}});
    journal_ = std::filesystem::weakly_canonical(path_).string() + "-journal";
  }
  void LeaveJournal(bool foreign = false) {
    std::string head = ReadFile(path_).substr(0, static_cast<std::size_t>(kJournalHeadBytes));
    if (foreign) head[0] = static_cast<char>(head[0] ^ 1);
    WriteFile(journal_,
              EncodeJournalStart(static_cast<std::int64_t>(ReadFile(path_).size()), head));
  }
  std::string journal_;
};

TEST_F(CutShortTest, OpeningSaysWhatTheLibraryNeedsAndOpensNothing) {
  struct Case {
    const char* name;
    std::function<void()> stage;
    std::string says;
    bool read_only = false;  // opened by a user who may not write it
  };
  const Case cases[] = {
      {"a read-only library with a hot journal",
       [&] {
         LeaveJournal();
         ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
       },
       path_ + " needs recovery by a program that can write it", true},
      {"a journal that cannot be read", [&] { std::filesystem::create_directory(journal_); },
       path_ + " needs recovery by a program that can read " + journal_},
      {"a journal of another library", [&] { LeaveJournal(true); },
       journal_ + " does not belong to this library: moved aside, nothing changed"},
  };
  for (const Case& cut_short : cases) {
    SCOPED_TRACE(cut_short.name);
    ASSERT_NO_FATAL_FAILURE(cut_short.stage());
    const std::string bytes = ReadFile(path_);
    if (cut_short.read_only) {
      OpenAsReader();
    } else {
      script_.ExpectFileDialog({path_}).ExpectMessageBox();
      Command(kCmOpenLibrary);
    }
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text,
              "MESSAGE NUMBER 1027 \n " + cut_short.says + " \n the library is not opened");
    EXPECT_EQ(Boxes()[0].caption, "Warning");
    EXPECT_TRUE(Boxes()[0].owned);
    EXPECT_TRUE(Windows().empty());
    EXPECT_FALSE(theApp->HasLibrary());
    EXPECT_EQ(ReadFile(path_), bytes);
    ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
    std::filesystem::remove_all(journal_);
    script_ = InteractionScript();
  }
}

TEST_F(CutShortTest, AHotJournalMetWhileOpenStopsTheCommand) {
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  OpenAsReader();
  ASSERT_TRUE(theApp->HasLibrary());
  LeaveJournal();
  SelectRow("FOO.C");
  script_.ExpectMessageBox();
  Command(kCmView);
  ASSERT_EQ(Boxes().size(), 2u);  // 1020 at the open, then this
  EXPECT_EQ(Boxes()[1].text, "MESSAGE NUMBER 1027 \n " + path_ +
                                 " needs recovery by a program that can write it \n nothing was "
                                 "done");
  EXPECT_EQ(Active()->Kind(), kKindLibrary);  // no view of the half-made library
}

class DamagedVersionTest : public PomwinTest {
 protected:
  // work.lib holds FOO.C, "line one\nline two\n", with its first byte flipped in the file.
  void OpenDamaged() {
    std::string path = MakeLibrary("work.lib", {{"foo.c", "line one\nline two\n"}});
    std::string bytes = ReadFile(path);
    std::size_t data = bytes.find("line one");
    ASSERT_NE(data, std::string::npos);
    bytes[data] = 'L';
    WriteFile("work.lib", bytes);
    OpenLibrary(path);
    SelectRow("FOO.C");
  }
  Interaction LastBox() const { return script_.SeenOf(InteractionKind::kMessageBox).back(); }
};

const char kDamagedText[] =
    "MESSAGE NUMBER 1022 \n The checksum of FOO.C version 1 does not match: \n the stored data "
    "are damaged";

TEST_F(DamagedVersionTest, ViewShowsTheDataAndWarns) {
  OpenDamaged();
  script_.ExpectMessageBox();
  Command(kCmView);
  ASSERT_EQ(Active()->Kind(), kKindMemberView);
  EXPECT_EQ(Active()->List().Rows(), (std::vector<std::string>{"Line one", "line two"}));
  EXPECT_EQ(LastBox().text, kDamagedText);
  EXPECT_EQ(LastBox().caption, "Warning");
}

TEST_F(DamagedVersionTest, CompressCopiesTheDataAsStoredAndSaysSo) {
  OpenDamaged();
  script_.ExpectFileDialog({(folder_ / "copy.lib").string()}).ExpectMessageBox().ExpectMessageBox();
  Command(kCmCompress);
  std::vector<Interaction> boxes = script_.SeenOf(InteractionKind::kMessageBox);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, std::string(kDamagedText) +
                               " \n and were copied as they are stored, the damage with them");
  EXPECT_EQ(boxes[1].text.substr(0, 22), "MESSAGE NUMBER 2005 \n ");
}

TEST_F(DamagedVersionTest, ExtractWritesTheDataAndWarns) {
  OpenDamaged();
  std::string target = (folder_ / "FOO.C").string();
  script_.ExpectFileDialog({target}).ExpectMessageBox(IDOK).ExpectMessageBox();
  Command(kCmExtract);
  EXPECT_EQ(ReadFile(target), "Line one\nline two\n");
  EXPECT_EQ(LastBox().text, kDamagedText);
  EXPECT_EQ(LastBox().caption, "Warning");
}

}  // namespace
