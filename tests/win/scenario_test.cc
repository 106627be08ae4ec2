// One working session through pomwin, from a new library to its compressed copy, read back with
// pomrel's report; and the same steps made with pomrel, whose report must match line for line:
// the two front ends make the same library.
#include <cctype>
#include <filesystem>
#include <sstream>

#include "tests/support/pomrel_folder.h"
#include "tests/support/report_text.h"
#include "tests/win/pomwin_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace report_text;

// The GUI pads group and class descriptions to their 36 columns; pomrel is given them so.
const std::string kGroupText = std::string("Work files").append(26, ' ');
// 11 characters and 25 blanks make the 36 columns, as 10 and 26 do for the group.
const std::string kClassText = std::string("Release one").append(25, ' ');

// Selects, in list box id, every row that begins with one of the prefixes.
DialogAction SelectRowsStarting(int id, const std::vector<std::string>& prefixes) {
  // The action runs when the dialog is up, long after this function has returned, so the id and
  // the prefixes are captured by value.
  return Inspect([id, prefixes](TDialog& d) {
    std::vector<std::string> rows = d.ListBox(id)->Rows();
    for (const std::string& prefix : prefixes) {
      // Each prefix selects the first row that begins with it. Where a member can have several
      // rows, the prefix must include the version column to pick the right one.
      auto found = std::find_if(rows.begin(), rows.end(),
                                [&](const std::string& r) { return r.rfind(prefix, 0) == 0; });
      // A failed assertion leaves the lambda here, before an index past the last row could be
      // selected.
      ASSERT_NE(found, rows.end()) << prefix;
      d.ListBox(id)->SetSelIndex(static_cast<int>(found - rows.begin()));
    }
  });
}

// Splits at line feeds and drops them; a last line without one still counts, and an empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Offsets depend on the library name's length, which the comparison with pomrel covers.
std::string WithoutOffsets(const std::string& report) {
  // Replaces the digits after each key by a single 0: "Offset=1234 x" becomes "Offset=0 x".
  const std::string key = "Offset=";
  std::string text;
  std::size_t from = 0;
  for (std::size_t at; (at = report.find(key, from)) != std::string::npos;) {
    std::size_t end = at + key.size();
    while (end < report.size() && std::isdigit(static_cast<unsigned char>(report[end]))) ++end;
    // A key with no digits after it is copied unchanged, so a report that lost its number does not
    // pass for one with an offset of 0.
    bool has_digits = end > at + key.size();
    text.append(report, from, at - from).append(has_digits ? "Offset=0" : key);
    from = end;
  }
  return text.append(report, from);
}

// Keeps the two sessions apart in the folders gui and cli, with src shared as the place the added
// files come from. The pomwin session runs first, and the pomrel session reuses the util files it
// wrote.
class ScenarioTest : public PomwinTest {
 protected:
  // The two folder names have the same length, and so have the two library paths. Offsets that
  // depend on the path's length can therefore be compared between the front ends as they are.
  ScenarioTest() {
    for (const char* dir : {"gui", "cli", "src", "out"}) fs::create_directories(folder_ / dir);
    gui_ = (folder_ / "gui" / "work.lib").string();
    cli_ = (folder_ / "cli" / "work.lib").string();
  }

  // Writing the same name again replaces the file, which is how the second version of main.c comes
  // about.
  std::string Source(const char* name, const std::string& contents) {
    return WriteFile(std::string("src/") + name, contents);
  }

  // Runs pomrel in the cli folder; every command but CREATE reports its completion.
  void Pomrel(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {POMREL_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The working folder matters for -EXTRACT, which is given no target path: its file is looked
    // for in cli afterwards.
    Transcript run = RunProgram(command, CommandLineRun((folder_ / "cli").string()));
    // A status of 1, not 0, is what pomrel is expected to end with for these commands.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    bool creates = arguments.front().rfind("-CREATE=", 0) == 0;
    EXPECT_EQ(run.err, creates ? "" : kCompleted) << arguments.front() << "\n" << run.out;
  }
  // Lists the library into a file, reads it and removes it, so that the next report starts without
  // an old one. The password is needed for the pomwin library and its copy; the pomrel ones have
  // none.
  std::string Report(const std::string& library, const char* password = nullptr) {
    std::string report = (folder_ / "report.txt").string();
    std::vector<std::string> arguments = {"-LIB=" + library, "-LIST=" + report};
    if (password != nullptr) arguments.push_back(std::string("-PASSWORD=") + password);
    Pomrel(arguments);
    std::string text = ReadFile(report);
    fs::remove(report);
    return text;
  }

  // Every step of the session in pomwin.
  void WorkThroughPomwin() {
    // The answers are queued before each command, because its dialogs and boxes take them from the
    // script while the command runs. They must stand in the order in which pomwin asks.
    script_.ExpectFileDialog({gui_})
        .ExpectDialog(kDlgNewLibrary, {TypeText(kIdNewDescription, "Scenario"), Click(IDOK)})
        .ExpectMessageBox();
    Command(kCmNewLibrary);
    OpenLibrary(gui_);

    // Three files, then a second version of one.
    script_.ExpectFileDialog({Source("main.c", "int main(void) { return 0; }\n"),
                              Source("util.c", "void util(void) {}\n"),
                              Source("util.h", "void util(void);\n")});
    // One dialog comes up for each chosen file, in the order of the list above.
    for (const char* text : {"Entry point", "Helpers", "Helper declarations"}) {
      script_.ExpectDialog(kDlgAddMember, {TypeText(kIdAddMemberText, text), Click(IDOK)});
    }
    Command(kCmAddFiles);
    // The file has the same name as before, so it is stored as version 2 of MAIN.C instead of as a
    // new member.
    script_.ExpectFileDialog({Source("main.c", "int main(void) { util(); return 0; }\n")})
        .ExpectDialog(kDlgAddMember,
                      {TypeText(kIdAddMemberText, "Calls the helpers"), Click(IDOK)});
    Command(kCmAddFiles);

    SelectRow("UTIL.C");
    script_.ExpectDialog(kDlgModifyMember,
                         {TypeText(kIdModifyMemberText, "Helper bodies"), Click(IDOK)});
    Command(kCmModifyEntry);

    // Both versions of MAIN.C are listed at this point, so the prefix runs through the version
    // column: 6 letters, 9 blanks and the digit make 16 characters.
    SelectRow("MAIN.C         1");
    script_.ExpectMessageBox(IDOK);
    Command(kCmDeleteVersion);

    // A group with two members, typed in small letters.
    Command(kCmShowGroups);
    script_
        .ExpectDialog(kDlgNewGroup, {TypeText(kIdNewGroupName, "work"),
                                     TypeText(kIdNewGroupText, "Work files"), Click(IDOK)})
        .ExpectMessageBox();
    Command(kCmNewGroup);
    // The name was typed as "work", and finding the row by WORK shows that it was stored in
    // capitals.
    SelectRow("WORK");
    Command(kCmShowGroupMembers);
    script_.ExpectDialog(
        kDlgAddToGroup,
        {SelectRowsStarting(kIdGroupCandidates, {"MAIN.C", "UTIL.H"}), Click(IDOK)});
    Command(kCmAddToGroup);

    // A class with two versions.
    theApp->library_window->SetFocus();
    Command(kCmShowClasses);
    script_
        .ExpectDialog(kDlgNewClass, {TypeText(kIdNewClassName, "rel1"),
                                     TypeText(kIdNewClassText, "Release one"), Click(IDOK)})
        .ExpectMessageBox();
    Command(kCmNewClass);
    SelectRow("REL1");
    Command(kCmShowClassMembers);
    // Class candidates have a row for each version, hence the version numbers in these prefixes.
    script_.ExpectDialog(
        kDlgAddToClass,
        {SelectRowsStarting(kIdClassCandidates, {"UTIL.C         1", "MAIN.C         2"}),
         Click(IDOK)});
    Command(kCmAddToClass);

    // Puts the library window back in front: SelectRow and the command work on the active window,
    // which is the list of class members until then.
    theApp->library_window->SetFocus();
    SelectRow("MAIN.C         2");
    script_.ExpectFileDialog({(folder_ / "out" / "main.c").string()}).ExpectMessageBox(IDOK);
    Command(kCmExtract);

    script_
        .ExpectDialog(kDlgDescription,
                      {TypeText(kIdLibraryText, "Scenario, release one"), Click(IDOK)})
        .ExpectMessageBox();
    Command(kCmDescription);
    // Typed in small letters here, but given as NEWPW when the library is read back.
    script_
        .ExpectDialog(kDlgChangePassword, {TypeText(kIdNewPasswordText, "newpw"),
                                           TypeText(kIdVerifyPassword, "newpw"), Click(IDOK)})
        .ExpectMessageBox();
    Command(kCmPassword);

    // Compressing comes last, so that the copy carries the new description, the password, the
    // group and the class.
    script_.ExpectFileDialog({(folder_ / "gui" / "copy.lib").string()}).ExpectMessageBox();
    Command(kCmCompress);
  }

  // The same steps, as far as pomrel has them.
  void WorkThroughPomrel() {
    Pomrel({"-CREATE=" + cli_, "-DESC=Scenario"});
    // The pomwin session left the second text in main.c, so the first one has to be written back
    // before version 1 is added.
    Source("main.c", "int main(void) { return 0; }\n");
    for (const char* name : {"main.c", "util.c", "util.h"}) {
      Pomrel({"-LIB=" + cli_, "-ADD=" + (folder_ / "src" / name).string()});
    }
    Source("main.c", "int main(void) { util(); return 0; }\n");
    Pomrel({"-LIB=" + cli_, "-ADD=" + (folder_ / "src" / "main.c").string()});
    Pomrel({"-LIB=" + cli_, "-DELETE=MAIN.C", "-VERSION=1"});
    Pomrel({"-LIB=" + cli_, "-ADD_GROUP=WORK", "-DESC=" + kGroupText});
    // The members are added here in the opposite order to the candidate list, and the reports must
    // still agree.
    Pomrel({"-LIB=" + cli_, "-ADD_TO_GROUP=UTIL.H", "-GROUP=WORK"});
    Pomrel({"-LIB=" + cli_, "-ADD_TO_GROUP=MAIN.C", "-GROUP=WORK"});
    Pomrel({"-LIB=" + cli_, "-ADD_CLASS=REL1", "-DESC=" + kClassText, "-GROUP=WORK"});
    Pomrel({"-LIB=" + cli_, "-ADD_TO_CLASS=MAIN.C", "-CLASS=REL1", "-VERSION=2"});
    Pomrel({"-LIB=" + cli_, "-ADD_TO_CLASS=UTIL.C", "-CLASS=REL1", "-VERSION=1"});
    // The version is named as in the pomwin session; the file lands in the working folder under
    // its member name.
    Pomrel({"-LIB=" + cli_, "-EXTRACT=MAIN.C", "-VERSION=2"});
    Pomrel({"-LIB=" + cli_, "-COMPRESS=" + (folder_ / "cli" / "copy.lib").string()});
  }

  std::string gui_, cli_;
};

TEST_F(ScenarioTest, ASessionInPomwinMakesTheLibraryPomrelMakes) {
  WorkThroughPomwin();
  // Lists what went wrong in the script before the next check can end the test. Answers still
  // pending there mean that an expected dialog or box never came up.
  for (const std::string& failure : script_.Failures()) ADD_FAILURE() << failure;
  ASSERT_EQ(script_.Pending(), 0u);
  // Every box the session raised reported success (the two confirmations aside).
  for (const Interaction& box : script_.SeenOf(InteractionKind::kMessageBox)) {
    EXPECT_EQ(box.caption.find("Warning"), std::string::npos) << box.text;
  }
  EXPECT_EQ(ReadFile((folder_ / "out" / "main.c").string()),
            "int main(void) { util(); return 0; }\n");
  std::string copy = (folder_ / "gui" / "copy.lib").string();

  // These blocks are shared by both expected reports, since compressing keeps the group, the class
  // and the modules' entries as they were.
  const std::string versions_and_sets = SetBlock("GROUP ENTRY", "Group", 1, "WORK", kGroupText) +
                                        SetBlock("CLASS ENTRY", "Class", 1, "REL1", kClassText) +
                                        ModuleBlock("MAIN.C", 2, 1, 1, {1, 0}) +
                                        ModuleBlock("UTIL.C", 1, 1, 0, {0, 0}) +
                                        ModuleBlock("UTIL.H", 1, 1, 0, {1, 0});
  // The sizes are those of the source texts, line feed included: "void util(void) {}" has 18
  // characters and makes 19 bytes. UTIL.C version 1 and MAIN.C version 2 show the class they were
  // added to, UTIL.H shows none.
  const std::string kept_versions = VersionBlock("UTIL.C", 1, 19, 0, 1, {1}) +
                                    VersionBlock("UTIL.H", 1, 17, 0, 1, {}) +
                                    VersionBlock("MAIN.C", 2, 37, 0, 1, {1});
  std::string report = Report(gui_, "NEWPW");
  // The deleted version 1 of MAIN.C is still reported in the original library, with a 2 where the
  // kept versions have a 1. The copy's report below no longer has it.
  EXPECT_EQ(WithoutOffsets(report), HeaderLines(gui_, 10, 1, 1, 1) +
                                        VersionBlock("MAIN.C", 1, 29, 0, 2, {}) + kept_versions +
                                        versions_and_sets);
  std::string copy_report = Report(copy, "NEWPW");
  EXPECT_EQ(WithoutOffsets(copy_report),
            HeaderLines(copy, 12, 0, 1, 1) + kept_versions + versions_and_sets);

  // The copy keeps the description and the password; the descriptions typed are in the library.
  Command(24365);
  OpenLibrary(copy, "NEWPW");
  ASSERT_TRUE(theApp->HasLibrary());
  // The 21 characters typed come back padded with blanks to 28.
  EXPECT_EQ(theApp->description, "Scenario, release one" + std::string(7, ' '));
  std::vector<std::string> rows = Active()->List().Rows();
  ASSERT_EQ(rows.size(), 3u);
  // The compared part ends with the description: 13 + 3 + 7 + 1 columns and its 17 characters make
  // 41. The pomrel session never gives member descriptions, so the rows are where they are
  // checked.
  EXPECT_EQ(rows[0].substr(0, 41), "MAIN.C         2     37 Calls the helpers");
  EXPECT_EQ(rows[1].substr(0, 37), "UTIL.C         1     19 Helper bodies");
  EXPECT_EQ(rows[2].substr(0, 43), "UTIL.H         1     17 Helper declarations");

  WorkThroughPomrel();
  EXPECT_EQ(ReadFile((folder_ / "cli" / "MAIN.C").string()),
            "int main(void) { util(); return 0; }\n");
  for (const auto& [made_by_gui, made_by_cli] :
       {std::pair{report, Report(cli_)},
        std::pair{copy_report, Report((folder_ / "cli" / "copy.lib").string())}}) {
    std::vector<std::string> gui_lines = Lines(made_by_gui), cli_lines = Lines(made_by_cli);
    // The loop indexes both lists by the length of the first, so unequal lengths must stop the
    // test here.
    ASSERT_EQ(gui_lines.size(), cli_lines.size());
    // Starts at the second line, as the two libraries lie under different paths. The offsets are
    // compared unchanged here, unlike in the checks against the expected blocks.
    for (std::size_t i = 1; i < gui_lines.size(); ++i)
      EXPECT_EQ(gui_lines[i], cli_lines[i]) << "line " << i + 1;
  }
}

}  // namespace
