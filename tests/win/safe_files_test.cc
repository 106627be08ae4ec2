// pomwin and libraries it may not change or cannot trust: a library that cannot be written is
// opened for reading, says so once, and refuses every changing command with a numbered message; a
// version whose data do not match their checksum is shown and extracted with a warning.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/win/pomwin_fixture.h"

namespace {

constexpr uid_t kNobody = 65534;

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
    script_.ExpectFileDialog({path_}).ExpectMessageBox();
    bool as_root = geteuid() == 0;
    if (as_root) {
      ASSERT_EQ(seteuid(kNobody), 0);
    }
    Command(kCmOpenLibrary);
    if (as_root) {
      ASSERT_EQ(seteuid(0), 0);
    }
  }
  std::vector<Interaction> Boxes() const { return script_.SeenOf(InteractionKind::kMessageBox); }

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
