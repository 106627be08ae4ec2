// pomwin and the real pomrel changing one library in turn: neither loses the other's changes,
// pomwin's windows show pomrel's changes after its next command, and a selected row that pomrel
// removed is reported instead of acted on.
#include <filesystem>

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
