// The group and class dialogs and commands: creating and modifying groups and classes, putting
// members into groups and versions into classes, the rows each adds or replaces, and what the
// engine stores.
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "tests/support/advance_widths.h"
#include "tests/support/file_size_limit.h"
#include "tests/win/pomwin_fixture.h"

namespace {

// A member row as the members windows and dialogs 160 and 180 show it (no description given).
std::string Row(const char* member, int version, int size) {
  // The name is left-aligned in 13 columns, the version right-aligned in 3 and the size in bytes
  // in 7. Row("A.C", 2, 3) is version 2 of A.C, whose content "a2\n" has 3 bytes. snprintf cuts a
  // longer row to 63 characters and the closing null.
  char row[64];
  std::snprintf(row, sizeof row, "%-13s%3d%7d N/A", member, version, size);
  return row;
}

std::string Padded(std::string text, std::size_t width) {
  // Taking the larger of the two lengths means a text already longer than width is kept whole; a
  // plain resize to width would cut it.
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

// What dialog 160 or 180 shows when it opens.
struct CandidateDialog {
  std::vector<std::string> rows;
  // A set keeps each width once, so a size of 1 means that all measured characters are equally
  // wide and the blank-padded columns line up.
  std::set<qreal> advance_widths;  // of the list's font
  std::string name_label, library_label;
};
DialogAction ReadCandidates(int list_id, int name_id, CandidateDialog& shown) {
  // The action runs later, when the dialog is open. The ids are therefore copied into it, while
  // shown is held by reference and must live until the command that opens the dialog has returned.
  return Inspect([=, &shown](TDialog& d) {
    shown.rows = d.ListBox(list_id)->Rows();
    shown.advance_widths = AdvanceWidths(d.ListBox(list_id)->Widget()->font());
    shown.name_label = d.GetDlgItemText(name_id);
    shown.library_label = d.GetDlgItemText(kIdLibraryPath);
  });
}

// The group and the class form of the same dialogs and commands.
struct SetForm {
  // The tests loop over both forms with the same steps, so whatever differs between groups and
  // classes has to come from here: command and control ids, captions and message texts. A
  // difference that is not a field is chosen in the test by comparing type with kTypeGroup.
  const char* kind;
  s16 type;
  int show_sets;  // 770 or 740
  int create;     // 660 or 560
  int modify;     // 651 or 551
  int remove;     // 650 or 550
  int create_dialog, name_id, text_id;
  int modify_dialog, modify_name_id;
  const char* create_caption;
  const char* modify_caption;
  const char* blank_text;
  const char* exists_text;
  const char* failed_text;
  const char* created_text;
};

// The values are matched to the fields by position. Many neighbours are plain ints, so two swapped
// ids would still compile and send the wrong command or read the wrong control; a new field needs
// its value at the same place in both forms.
const SetForm kGroupForm{"group",
                         kTypeGroup,
                         kCmShowGroups,
                         kCmNewGroup,
                         kCmModifyGroup,
                         kCmDeleteGroup,
                         kDlgNewGroup,
                         kIdNewGroupName,
                         kIdNewGroupText,
                         kDlgModifyGroup,
                         kIdModifyGroupName,
                         "Create A New Group",
                         "Modify Group",
                         "MESSAGE NUMBER 1001 \n Group name is blank",
                         "MESSAGE NUMBER 1002 \n A group with this name already exists",
                         "MESSAGE NUMBER 1003 \n Failed to create group",
                         "MESSAGE NUMBER 2000 \n Group created okay"};
const SetForm kClassForm{"class",
                         kTypeClass,
                         kCmShowClasses,
                         kCmNewClass,
                         kCmModifyClass,
                         kCmDeleteClass,
                         kDlgNewClass,
                         kIdNewClassName,
                         kIdNewClassText,
                         kDlgModifyClass,
                         kIdModifyClassName,
                         "Create New Class",
                         "Modify Class",
                         "MESSAGE NUMBER 1004 \n Class name is blank",
                         "MESSAGE NUMBER 1005 \n A class with this name already exists",
                         "MESSAGE NUMBER 1006 \n Failed to create class",
                         "MESSAGE NUMBER 2001 \n Class created okay"};
const SetForm* const kForms[] = {&kGroupForm, &kClassForm};

// pomwin works on the library through its windows, while the helpers that read stored data open
// path_ with a LIBRARY object of their own. A test can so compare the rows on the screen with what
// was really written, and a change that reached only pomwin's memory would be noticed.
class GroupClassTest : public PomwinTest {
 protected:
  // Members A.C (versions 1 and 2), B.C, C.C and D.C. Groups WORK (holding D.C), G1 and G2 (both
  // holding B.C, which is then in as many groups as it can be); classes REL (holding B.C 1) and
  // OTHER.
  void OpenSetLibrary() {
    path_ = MakeLibrary(
        "work.lib",
        {{"a.c", "a\n"}, {"a.c", "a2\n"}, {"b.c", "b\n"}, {"c.c", "c\n"}, {"d.c", "d\n"}});
    {
      // The inner block ends the life of this library object, so the setup is finished and the
      // file let go before OpenLibrary loads it.
      LIBRARY library(path_.c_str(), "r+b");
      for (const char* group : {"WORK", "G1", "G2"}) {
        std::string name = group;
        EXPECT_EQ(library.AddGroup(name.data(), "Sources"), Result::kOk);
      }
      for (const char* klass : {"REL", "OTHER"}) {
        std::string name = klass;
        EXPECT_EQ(library.AddClass(name.data(), "Release"), Result::kOk);
      }
      // B.C goes into two groups on purpose: a third one must be refused, which the test of adding
      // to a full member relies on.
      for (auto [member, group] : {std::pair{"D.C", "WORK"}, {"B.C", "G1"}, {"B.C", "G2"}}) {
        std::string m = member, g = group;
        EXPECT_EQ(library.AddToGroup(m.data(), g.data()), Result::kOk);
      }
      char rel[] = "REL", b[] = "B.C";
      // The order of arguments differs between the two calls: AddToClass takes the class first,
      // then the member and its version, while AddToGroup above takes the member first.
      EXPECT_EQ(library.AddToClass(rel, b, "1"), Result::kOk);
    }
    OpenLibrary(path_);
  }

  // The command is sent from the library window, whichever window had the focus before. Tests call
  // this again for a window that is already open to have its list filled anew, and compare the
  // rows with those seen before.
  quorinMDIChild* ShowSets(const SetForm& form) {
    theApp->library_window->SetFocus();
    Command(form.show_sets);
    return Active();
  }
  // The list window of the form must be open already, through ShowSets, because its pointer is
  // used at once. The members window is active afterwards, so a following Command goes to the set
  // opened last.
  quorinMDIChild* ShowMembers(const SetForm& form, const char* name) {
    (form.type == kTypeGroup ? theApp->groups_window : theApp->classes_window)->SetFocus();
    SelectRow(name);
    Command(form.type == kTypeGroup ? kCmShowGroupMembers : kCmShowClassMembers);
    return Active();
  }

  // Checks the script so far and starts a new one.
  void NextScript() {
    // Failures and unused steps are read first, since replacing script_ throws them away along
    // with the boxes and dialogs seen so far.
    for (const std::string& failure : script_.Failures()) ADD_FAILURE() << failure;
    EXPECT_EQ(script_.Pending(), 0u) << "steps the program never asked for";
    script_ = InteractionScript();
  }

  // Types name and description into the creation dialog of form and presses OK; one message box
  // is expected.
  void Create(const SetForm& form, const std::string& name, const std::string& description) {
    // Starting a new script here means that anything a test queued before calling Create is
    // reported as never asked for. The script is left in place afterwards, so ExpectOneBox and
    // DialogCaption see just this creation.
    NextScript();
    script_.ExpectDialog(form.create_dialog, {TypeText(form.name_id, name),
                                              TypeText(form.text_id, description), Click(IDOK)});
    script_.ExpectMessageBox();
    Command(form.create);
  }

  // The caption of the one dialog the script has seen.
  std::string DialogCaption() const {
    std::vector<Interaction> dialogs = script_.SeenOf(InteractionKind::kDialog);
    // With no dialog or several, the count takes the place of the caption, so the failed
    // comparison prints how many there were.
    return dialogs.size() == 1 ? dialogs[0].caption
                               : "(" + std::to_string(dialogs.size()) + " dialogs)";
  }

  void ExpectOneBox(const std::string& text, const char* caption) {
    std::vector<Interaction> boxes = Boxes();
    // The assertion keeps boxes[0] from being read when there is none. It leaves just this helper,
    // and the calling test goes on.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, caption);
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::kExclamation);
    EXPECT_EQ(boxes[0].buttons, MessageBoxButtons::kOk);
  }

  // What the library file holds, read by a library object of its own.
  std::string StoredDescription(s16 type, const char* name) {
    LIBRARY library(path_.c_str(), "r+b");
    // Find is given a writable copy of the name, here and in the two helpers below, so the
    // caller's text cannot be touched.
    std::string folded = name;
    LIBSET* set = nullptr;
    if (library.Find(folded.data(), nullptr, type, &set) != Result::kOk) return "(none)";
    return set->description;
  }
  // The names come in the order in which the engine visits its groups, which is not the order of
  // creation: B.C, put into G1 and then G2, gives G2, G1. A member that is not found gives one
  // entry in brackets, to tell it from a member in no group.
  std::vector<std::string> GroupsOf(const char* member) {
    LIBRARY library(path_.c_str(), "r+b");
    std::vector<std::string> groups;
    std::string name = member;
    LIBMODULE* module = nullptr;
    if (library.Find(name.data(), nullptr, kTypeModule, &module) != Result::kOk)
      return {"(no member)"};
    library.ForEachActive(kTypeGroup, [&](LIBENTRY* entry) {
      auto* group = static_cast<LIBSET*>(entry);
      // Membership is kept on the member as group numbers, so each active group is asked for by
      // its number and then reported by name.
      if (module->InGroup(group->number)) groups.push_back(group->name);
    });
    return groups;
  }
  bool VersionInClass(const char* member, const char* version, const char* class_name) {
    LIBRARY library(path_.c_str(), "r+b");
    std::string name = member, klass = class_name;
    LIBFILE* file = nullptr;
    LIBSET* set = nullptr;
    if (library.Find(klass.data(), nullptr, kTypeClass, &set) != Result::kOk) return false;
    if (library.Find(name.data(), version, kTypeFile, &file) != Result::kOk) return false;
    // A version lists the numbers of its classes, so the class is looked up first to get its
    // number. The result is also false when the class or the version is not found, not just when
    // the two are unconnected.
    for (s32 slot : file->ClassSlots()) {
      if (slot == set->number) return true;
    }
    return false;
  }

  std::string path_;
};

TEST_F(GroupClassTest, ANewGroupOrClassTypedInSmallLettersGetsARowInCapitals) {
  OpenSetLibrary();
  for (const SetForm* form : kForms) {
    SCOPED_TRACE(form->kind);
    quorinMDIChild* sets = ShowSets(*form);
    Create(*form, "tools", "Build tools");
    EXPECT_EQ(DialogCaption(), form->create_caption);
    ExpectOneBox(form->created_text, "Information");
    // The name is filled to 12 columns and followed by a blank, then comes the description filled
    // to 36: "TOOLS" with 8 blanks makes the first 13 characters.
    std::string row = "TOOLS        " + Padded("Build tools", 36);
    std::vector<std::string> rows = sets->List().Rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << "no row \"" << row << "\"";
    // The creation dialog stores the description with its blanks, 36 characters in all, unlike the
    // 7 stored when "Sources" is given straight to the engine.
    EXPECT_EQ(StoredDescription(form->type, "TOOLS"), Padded("Build tools", 36));
    // The row is the one a fresh fill shows.
    ShowSets(*form);
    EXPECT_EQ(sets->List().Rows(), rows);
  }
}

TEST_F(GroupClassTest, CreationRefusesWithItsMessageAndAddsNoRow) {
  OpenSetLibrary();
  for (const SetForm* form : kForms) {
    // The name is typed in small letters while the library holds it in capitals, so the test also
    // fails if the comparison is made before the name is converted.
    const char* existing = form->type == kTypeGroup ? "work" : "rel";  // stored in capitals
    for (const char* name : {"", "   ", existing}) {
      SCOPED_TRACE(std::string(form->kind) + " named \"" + name + "\"");
      quorinMDIChild* sets = ShowSets(*form);
      int before = sets->List().GetCount();
      Create(*form, name, "x");
      // This compares pointers, not text: the last element of the loop's list is the pointer
      // existing itself, which picks out the duplicate case from the two blank ones.
      ExpectOneBox(name == existing ? form->exists_text : form->blank_text, "Warning");
      EXPECT_EQ(sets->List().GetCount(), before);
    }
  }
}

TEST_F(GroupClassTest, ANameTakesElevenCharactersAndAFailedWriteIsReported) {
  OpenSetLibrary();
  for (const SetForm* form : kForms) {
    SCOPED_TRACE(form->kind);
    quorinMDIChild* sets = ShowSets(*form);
    // Twelve letters are typed and eleven are stored, so the l is lost. Of the 40 letters of the
    // description 35 are kept, and one blank fills it to 36.
    Create(*form, "abcdefghijkl", std::string(40, 'd'));
    EXPECT_EQ(StoredDescription(form->type, "ABCDEFGHIJK"), Padded(std::string(35, 'd'), 36));
    // The blank after the K makes sure that the row's name column ends there and shows no twelfth
    // letter.
    SelectRow("ABCDEFGHIJK ");

    int before = sets->List().GetCount();
    {
      // The limit is the present size of the file, so a write that would make it grow fails. It is
      // held in a block of its own so that it is lifted again before the checks and before the
      // next form creates its group or class.
      FileSizeLimit full(static_cast<std::int64_t>(std::filesystem::file_size(path_)));
      Create(*form, "full", "");
    }
    ExpectOneBox(form->failed_text, "Warning");
    // The row may be added only after the write has succeeded; otherwise the list would show a
    // group or class that the file does not hold.
    EXPECT_EQ(sets->List().GetCount(), before);
    EXPECT_EQ(StoredDescription(form->type, "FULL"), "(none)");
  }
}

TEST_F(GroupClassTest, ModifyReplacesTheSelectedRowWithTheStoredDescriptionSilently) {
  OpenSetLibrary();
  for (const SetForm* form : kForms) {
    SCOPED_TRACE(form->kind);
    NextScript();
    // Both sets were created with 7-character descriptions, which is what fixes the room available
    // in the dialog below.
    const char* name = form->type == kTypeGroup ? "WORK" : "REL";
    quorinMDIChild* sets = ShowSets(*form);
    int count = sets->List().GetCount();
    SelectRow(name);
    std::string label;
    // "Sources" and "Release" were stored in 7 characters, which the description keeps: the
    // dialog says so, and its field takes no more.
    script_.ExpectDialog(
        form->modify_dialog,
        {Inspect([&](TDialog& d) { label = d.GetDlgItemText(form->modify_name_id); }),
         TypeText(kIdModifySetText, "Manuals and more  "), Inspect([](TDialog& d) {
           EXPECT_EQ(d.GetDlgItemText(kIdModifySetRoom), "At most 7 characters are stored");
           EXPECT_EQ(d.GetDlgItemText(kIdModifySetText), "Manuals");
           EXPECT_EQ(d.LayoutFaults(), std::vector<std::string>{});
         }),
         Click(IDOK)});
    Command(form->modify);
    EXPECT_EQ(DialogCaption(), form->modify_caption);
    EXPECT_EQ(label, Padded(name, 12));
    EXPECT_TRUE(Boxes().empty());
    // The first 7 characters of the typed "Manuals and more  " are kept, which happen to be a
    // whole word, and nothing is padded because the room is used up.
    EXPECT_EQ(StoredDescription(form->type, name), "Manuals");
    std::vector<std::string> rows = sets->List().Rows();
    // An unchanged count together with the new row shows that the old row was replaced and not
    // left beside it.
    EXPECT_EQ(static_cast<int>(rows.size()), count);
    // The name in 12 columns, a blank and the 7 letters of Manuals make 20 characters; blanks fill
    // the row to 48.
    std::string row = Padded(Padded(name, 12) + " Manuals", 48);
    EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << "no row \"" << row << "\"";
    ShowSets(*form);
    EXPECT_EQ(sets->List().Rows(), rows);
  }
}

TEST_F(GroupClassTest, AddToGroupAddsTheChosenMembersAndReportsAFullOneOnce) {
  OpenSetLibrary();
  ShowSets(kGroupForm);
  // G1 is opened first and WORK last, so the command goes to WORK while G1's window stays open to
  // show that its rows are left alone.
  quorinMDIChild* g1 = ShowMembers(kGroupForm, "G1");
  quorinMDIChild* work = ShowMembers(kGroupForm, "WORK");
  CandidateDialog shown;
  script_.ExpectDialog(kDlgAddToGroup,
                       {ReadCandidates(kIdGroupCandidates, kIdGroupMembersGroup, shown),
                        SelectRows(kIdGroupCandidates, {0, 1, 2}), Click(IDOK)});
  script_.ExpectMessageBox();
  Command(kCmAddToGroup);
  // Every member outside the group, by its newest version.
  EXPECT_EQ(shown.rows,
            (std::vector<std::string>{Row("A.C", 2, 3), Row("B.C", 1, 2), Row("C.C", 1, 2)}));
  EXPECT_EQ(shown.advance_widths.size(), 1u) << "the list's columns do not line up";
  EXPECT_EQ(shown.name_label, "WORK");
  EXPECT_EQ(shown.library_label, path_);
  EXPECT_EQ(DialogCaption(), "Add Member To Group");
  // B.C is in G1 and G2 and can take no third group. It is the middle one of the three chosen
  // rows, so C.C joining after it shows that the refusal of one member does not stop the others.
  ExpectOneBox("MESSAGE NUMBER 1017 \n Group membership limit exceeded: \n B.C not added to WORK",
               "Warning");
  EXPECT_EQ(work->List().Rows(),
            (std::vector<std::string>{Row("A.C", 2, 3), Row("C.C", 1, 2), Row("D.C", 1, 2)}));
  EXPECT_EQ(g1->List().Rows(), (std::vector<std::string>{Row("B.C", 1, 2)}));
  EXPECT_EQ(GroupsOf("A.C"), (std::vector<std::string>{"WORK"}));
  EXPECT_EQ(GroupsOf("B.C"), (std::vector<std::string>{"G2", "G1"}));
  EXPECT_EQ(GroupsOf("C.C"), (std::vector<std::string>{"WORK"}));
  // Busy while the members join, not while the warning is read, and not afterwards.
  std::vector<CursorShape> busy = {CursorShape::kWait, CursorShape::kArrow};
  const std::vector<CursorShape>& cursors = script_.Cursors();
  // The size is checked first because end() - 2 needs at least two recorded cursors. The last two
  // must be wait and then arrow, so no further change to the wait cursor may follow.
  ASSERT_GE(cursors.size(), busy.size());
  EXPECT_EQ(std::vector<CursorShape>(cursors.end() - 2, cursors.end()), busy);

  // OK with nothing chosen closes the dialog and changes nothing.
  NextScript();
  script_.ExpectDialog(
      kDlgAddToGroup,
      {ReadCandidates(kIdGroupCandidates, kIdGroupMembersGroup, shown), Click(IDOK)});
  Command(kCmAddToGroup);
  // A.C and C.C have joined WORK by now, so the full member B.C is the one candidate left. It is
  // still offered, although adding it would be refused again.
  EXPECT_EQ(shown.rows, (std::vector<std::string>{Row("B.C", 1, 2)}));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(work->List().GetCount(), 3);
}

TEST_F(GroupClassTest, AddToClassStaysOpenUntilAVersionIsChosenAndAddsOnlyToItsWindow) {
  OpenSetLibrary();
  ShowSets(kClassForm);
  // OTHER is opened before REL, so REL is the active window that gets the command and OTHER shows
  // whether rows reach a window they do not belong to.
  quorinMDIChild* other = ShowMembers(kClassForm, "OTHER");
  quorinMDIChild* rel = ShowMembers(kClassForm, "REL");
  CandidateDialog shown;
  bool open_after_empty_ok = false;
  // The first OK is pressed with no row selected, and the action after it records whether the
  // dialog is still open. Rows 1 and 2 are then version 2 of A.C and version 1 of C.C.
  script_.ExpectDialog(
      kDlgAddToClass, {ReadCandidates(kIdClassCandidates, kIdClassMembersClass, shown), Click(IDOK),
                       Inspect([&](TDialog& d) { open_after_empty_ok = d.IsOpen(); }),
                       SelectRows(kIdClassCandidates, {1, 2}), Click(IDOK)});
  Command(kCmAddToClass);
  // Every stored version of every member with no version in the class.
  EXPECT_EQ(shown.rows, (std::vector<std::string>{Row("A.C", 1, 2), Row("A.C", 2, 3),
                                                  Row("C.C", 1, 2), Row("D.C", 1, 2)}));
  EXPECT_EQ(shown.advance_widths.size(), 1u) << "the list's columns do not line up";
  EXPECT_EQ(shown.name_label, "REL");
  EXPECT_EQ(shown.library_label, path_);
  EXPECT_EQ(DialogCaption(), "Add Member To Class");
  EXPECT_TRUE(open_after_empty_ok);
  EXPECT_TRUE(Boxes().empty());
  // The new rows are sorted in around the B.C that was there, not put at the end.
  EXPECT_EQ(rel->List().Rows(),
            (std::vector<std::string>{Row("A.C", 2, 3), Row("B.C", 1, 2), Row("C.C", 1, 2)}));
  EXPECT_EQ(other->List().GetCount(), 0);
  EXPECT_TRUE(VersionInClass("A.C", "2", "REL"));
  // Choosing version 2 must not bring version 1 of the same member into the class.
  EXPECT_FALSE(VersionInClass("A.C", "1", "REL"));
  EXPECT_TRUE(VersionInClass("C.C", "1", "REL"));
  EXPECT_FALSE(VersionInClass("C.C", "1", "OTHER"));
}

// Another program deletes the group or class while its Add dialog is open: OK says the row is
// gone, not that a limit was met, and nothing joins.
TEST_F(GroupClassTest, AddingToAGroupOrClassDeletedMeanwhileSaysItIsGone) {
  OpenSetLibrary();
  for (const SetForm* form : kForms) {
    SCOPED_TRACE(form->show_sets);
    NextScript();
    ShowSets(*form);
    const char* name = form->type == kTypeGroup ? "WORK" : "REL";
    ShowMembers(*form, name);
    // This action stands between the choice of a row and OK, so the group or class is still there
    // when the dialog fills its list and gone when the members are to be added. The library object
    // ends with the action, before OK is pressed.
    auto delete_meanwhile = Inspect([&](TDialog&) {
      LIBRARY other(path_.c_str(), "r+b");
      std::string set_name = name;
      LIBSET* set = nullptr;
      ASSERT_EQ(other.Find(set_name.data(), nullptr, form->type, &set), Result::kOk);
      EXPECT_EQ(other.MarkDeleted(set), Result::kOk);
    });
    int list = form->type == kTypeGroup ? kIdGroupCandidates : kIdClassCandidates;
    script_
        .ExpectDialog(form->type == kTypeGroup ? kDlgAddToGroup : kDlgAddToClass,
                      {SelectRows(list, {0}), delete_meanwhile, Click(IDOK)})
        .ExpectMessageBox();
    Command(form->type == kTypeGroup ? kCmAddToGroup : kCmAddToClass);
    ExpectOneBox(
        "MESSAGE NUMBER 1023 \n The selected row is no longer in the library: \n another "
        "program changed it, the lists show it as it is now",
        "Warning");
    // Row 0 is A.C in both dialogs: its version 2 in the group one, its version 1 in the class
    // one, which is why version 1 is looked up below.
    EXPECT_EQ(GroupsOf("A.C"), std::vector<std::string>{});
    EXPECT_FALSE(VersionInClass("A.C", "1", "REL"));
  }
}

TEST_F(GroupClassTest, RemovingAGroupOrClassAsksFirstAndCancelKeepsIt) {
  OpenSetLibrary();
  // The group's name is shown filled to 12 characters, so WORK is followed by 8 blanks, while the
  // class name stands without any. The descriptions are those given in OpenSetLibrary and are
  // compared with the file after Cancel.
  const struct {
    const SetForm* form;
    const char* name;
    const char* text;
    const char* caption;
    const char* description;
  } cases[] = {
      {&kGroupForm, "WORK", "MESSAGE NUMBER 3001 \nPlease confirm you want to delete WORK        ",
       "Delete Library Group", "Sources"},
      {&kClassForm, "REL", "MESSAGE NUMBER 3002 \nPlease confirm you want to delete class REL",
       "Delete Library Class", "Release"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form->kind);
    NextScript();
    quorinMDIChild* sets = ShowSets(*c.form);
    int count = sets->List().GetCount();
    SelectRow(c.name);
    script_.ExpectMessageBox(IDCANCEL);
    Command(c.form->remove);
    std::vector<Interaction> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::kExclamation);
    EXPECT_EQ(boxes[0].buttons, MessageBoxButtons::kOkCancel);
    EXPECT_EQ(sets->List().GetCount(), count);
    // The set must still be found in the file with its old description: an unchanged row count
    // alone would not show that the engine was left untouched.
    EXPECT_EQ(StoredDescription(c.form->type, c.name), c.description);
  }
}

TEST_F(GroupClassTest, EveryRowCommandNeedsASelectedRow) {
  OpenSetLibrary();
  ShowSets(kGroupForm);
  quorinMDIChild* groups = theApp->groups_window;
  quorinMDIChild* work = ShowMembers(kGroupForm, "WORK");
  ShowSets(kClassForm);
  quorinMDIChild* classes = theApp->classes_window;
  quorinMDIChild* rel = ShowMembers(kClassForm, "REL");
  const std::pair<quorinMDIChild*, int> cases[] = {
      {groups, kCmDeleteGroup},   {groups, kCmModifyGroup},  {groups, kCmShowGroupMembers},
      {classes, kCmDeleteClass},  {classes, kCmModifyClass}, {classes, kCmShowClassMembers},
      {work, kCmRemoveFromGroup}, {rel, kCmRemoveFromClass},
  };
  for (auto [window, command] : cases) {
    SCOPED_TRACE(command);
    NextScript();
    window->SetFocus();
    // Opening the members windows left WORK and REL selected in their lists, so the selection is
    // cleared before each command; otherwise the command would act on that row.
    window->List().SetSelIndex(-1);
    script_.ExpectMessageBox();
    Command(command);
    ExpectOneBox("MESSAGE NUMBER 1000 \n Please select from the list", "Warning");
  }
  // The members windows still hold their one row each, D.C and B.C, so the two remove commands
  // took nothing out.
  EXPECT_EQ(work->List().GetCount(), 1);
  EXPECT_EQ(rel->List().GetCount(), 1);
}

TEST_F(GroupClassTest, EachOptionsMenuOffersItsOwnCommands) {
  OpenSetLibrary();
  // Every command is looked for in every window, so one that turns up on the wrong menu fails the
  // test just like one that is missing from its own.
  const std::vector<int> all = {kCmNewGroup,         kCmDeleteGroup, kCmModifyGroup,
                                kCmShowGroupMembers, kCmAddToGroup,  kCmRemoveFromGroup,
                                kCmNewClass,         kCmDeleteClass, kCmModifyClass,
                                kCmShowClassMembers, kCmAddToClass,  kCmRemoveFromClass};
  // The order of the entries matters: ShowMembers needs the groups or classes window that the
  // entry before it opens. The library window comes first and opens nothing, being the active one
  // after OpenLibrary. A without_handler of 0 means there is no such item.
  const struct {
    const char* window;
    std::function<void()> show;
    std::vector<int> offered;
    int without_handler;  // on the menu, disabled
  } windows[] = {
      {"library window", [] {}, {}, 0},
      {"groups window",
       [&] { ShowSets(kGroupForm); },
       {kCmNewGroup, kCmDeleteGroup, kCmModifyGroup, kCmShowGroupMembers},
       0},
      {"group members window",
       [&] { ShowMembers(kGroupForm, "WORK"); },
       {kCmAddToGroup, kCmRemoveFromGroup},
       kCmExtractGroup},
      {"classes window",
       [&] { ShowSets(kClassForm); },
       {kCmNewClass, kCmDeleteClass, kCmModifyClass, kCmShowClassMembers},
       0},
      {"class members window",
       [&] { ShowMembers(kClassForm, "REL"); },
       {kCmAddToClass, kCmRemoveFromClass},
       kCmExtractClass},
  };
  TFrameWindow& frame = *theApp->frame;
  for (const auto& window : windows) {
    SCOPED_TRACE(window.window);
    window.show();
    // Waiting messages are handled after the change of window and before the menu is opened, so
    // the menu looked at belongs to the window just shown.
    TApplication::PumpWaitingMessages();
    frame.OpenMenu("&Options");
    for (int command : all) {
      bool offered =
          std::find(window.offered.begin(), window.offered.end(), command) != window.offered.end();
      EXPECT_EQ(frame.HasMenuItem(command), offered) << command;
      if (offered) {
        EXPECT_TRUE(frame.MenuItemEnabled(command)) << command;
      }
    }
    // The extract item must be present and greyed, so it is checked apart from the offered
    // commands, which must all be enabled.
    if (window.without_handler != 0) {
      EXPECT_TRUE(frame.HasMenuItem(window.without_handler));
      EXPECT_FALSE(frame.MenuItemEnabled(window.without_handler));
    }
  }
}

}  // namespace
