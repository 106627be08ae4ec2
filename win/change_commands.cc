// The commands that change the library without a dialog of their own, or that run the file
// dialog first: delete a version, a group or a class; remove from a group or a class; extract;
// add files; compress.
#include "win/change_commands.h"

#include <cstdio>
#include <vector>

#include "engine/storage/file_system.h"
#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/command_dialog.h"
#include "win/command_table.h"
#include "win/messages.h"
#include "win/resource_ids.h"
#include "win/rows.h"

namespace {

bool Confirmed(quorinMDIClient& client, const std::string& text, const char* caption) {
  return ShowComposed(&client, text, caption, MessageBoxButtons::kOkCancel, false) == IDOK;
}

// After a removal: the selected row of the window the command worked on goes.
void RemoveSelectedRow(quorinMDIClient& client) {
  if (client.active_window != nullptr) client.active_window->RemoveSelectedRow();
}

LIBRARY& Library() { return *theApp->library; }

// A removal that changed no slot found the row's member no longer in the group or class: another
// program took it out, as it may have taken away the member itself (kNotFound).
Result NotInSetAnyMore(Result status) {
  return status == Result::kNoSlotChanged ? Result::kNotFound : status;
}

// A deleted group's or class's members window goes with it, with the views opened from it.
void CloseMembersWindow(quorinMDIClient& client, s16 kind, s32 number) {
  if (quorinMDIChild* window = client.MembersWindow(kind, number)) window->CloseWindow();
}

}  // namespace

void DeleteVersion(quorinMDIClient& client) {
  std::string line;
  if (!client.ReadSelectedLine(kLibraryRowWidth, line)) return;
  std::string member = RowMemberField(line);
  std::string version = RowVersionField(line);
  std::string text =
      ComposeNumbered(message::kConfirmDeleteVersion, member.c_str(), version.c_str());
  if (!Confirmed(client, text, "Delete Library Member")) return;
  std::string name = TrimTrailingBlanks(member);
  Result status = Library().DeleteVersion(name.data(), TrimTrailingBlanks(version).c_str());
  if (status != Result::kOk) {
    ShowNotChanged(&client, status, VersionInWords(name, version), "the library",
                   "version not deleted");
    return;
  }
  RemoveSelectedRow(client);
}

void DeleteGroup(quorinMDIClient& client) {
  std::string line;
  if (!client.ReadSelectedLine(kGroupCommandsReadWidth, line)) return;
  std::string group = RowField(line, 0, kSetNameColumns);
  std::string text = ComposeNumbered(message::kConfirmDeleteGroup, group.c_str());
  if (!Confirmed(client, text, "Delete Library Group")) return;
  group = TrimTrailingBlanks(group);
  LIBSET* found = nullptr;
  Result status = Library().Find(group.data(), nullptr, kTypeGroup, &found);
  s32 number = status == Result::kOk ? found->number : 0;
  if (status == Result::kOk) status = Library().MarkDeleted(found);
  if (status != Result::kOk) {
    ShowNotChanged(&client, status, group, "the library", "group not deleted");
    return;
  }
  RemoveSelectedRow(client);
  CloseMembersWindow(client, kKindGroupMembers, number);
}

void DeleteClass(quorinMDIClient& client) {
  std::string line;
  if (!client.ReadSelectedLine(kSetRowWidth, line)) return;
  client.class_name = RowSetName(line);
  std::string text = ComposeNumbered(message::kConfirmDeleteClass, client.class_name.c_str());
  if (!Confirmed(client, text, "Delete Library Class")) return;
  LIBSET* found = nullptr;
  Result status = Library().Find(client.class_name.data(), nullptr, kTypeClass, &found);
  s32 number = status == Result::kOk ? found->number : 0;
  if (status == Result::kOk) status = Library().DeleteClass(client.class_name.data());
  if (status != Result::kOk) {
    ShowNotChanged(&client, status, client.class_name, "the library", "class not deleted");
    return;
  }
  RemoveSelectedRow(client);
  CloseMembersWindow(client, kKindClassMembers, number);
}

void RemoveFromGroup(quorinMDIClient& client) {
  std::string line;
  if (!client.ReadSelectedLine(kGroupCommandsReadWidth, line) || client.active_window == nullptr)
    return;
  std::string member = RowMember(line);
  std::string group = client.active_window->group_name;
  Result status = Library().RemoveFromGroup(member.data(), group.data());
  if (status != Result::kOk) {
    ShowNotChanged(&client, NotInSetAnyMore(status), member, "the group",
                   "member not removed from the group");
    return;
  }
  RemoveSelectedRow(client);
}

void RemoveFromClass(quorinMDIClient& client) {
  std::string line;
  if (!client.ReadSelectedLine(kClassMemberKeyWidth, line) || client.active_window == nullptr)
    return;
  std::string member = RowMember(line);
  std::string version = RowVersion(line);
  std::string class_name = client.active_window->class_name;
  Result status = Library().RemoveFromClass(class_name.data(), member.data(), version.c_str());
  if (status != Result::kOk) {
    ShowNotChanged(&client, NotInSetAnyMore(status), VersionInWords(member, version), "the class",
                   "version not removed from the class");
    return;
  }
  RemoveSelectedRow(client);
}

void ExtractMember(quorinMDIClient& client) {
  std::string member, version;
  quorinMDIChild* active = client.ActiveLibraryWindow();
  if (active == nullptr || !active->ShowsOpenLibrary()) return;
  if (active->Kind() == kKindMemberView) {
    member = active->member_name;
    version = active->version_text;
  } else {
    std::string line;
    if (!client.ReadSelectedLine(kLibraryRowWidth, line)) return;
    member = RowMember(line);
    version = RowVersionField(line);
  }
  LIBENTRY* found = nullptr;
  std::string name = member;
  // A member view keeps showing a version that another program deleted meanwhile.
  if (Result status = Library().Find(name.data(), version.c_str(), kTypeFile, &found);
      status != Result::kOk) {
    return ShowNotChanged(&client, status, VersionInWords(member, version), "the library",
                          "file not extracted");
  }
  client.file_data.file_name = member;
  client.file_data.flags = kFileMustExist | kFileHideReadOnly | kFileOverwritePrompt;  // 0x1006
  client.file_data.filter = "All Files (*.*)|*.*";
  client.file_data.default_ext = kMemberExtension;
  TFileSaveDialog save(&client, client.file_data, "Extract File");
  if (save.Execute() != IDOK) return;
  const std::string& target = client.file_data.file_name;
  std::string text = ComposeNumbered(message::kConfirmExtract, member.c_str(), target.c_str());
  if (!Confirmed(client, text, "Extract Library Member")) return;
  SetCursor(CursorShape::kWait);
  Result status = Library().Extract(member.data(), version.c_str(), target.c_str());
  SetCursor(CursorShape::kArrow);
  if (status == Result::kDamagedData) {
    ShowDamagedVersion(&client, member, Library().DamagedVersions().front().version);
  } else if (status != Result::kOk) {
    ShowSystemError(
        &client, target,
        status == Result::kWriteFailed ? "The file cannot be written" : FailureInWords(status),
        "file not extracted");
  }
}

void AddFiles(quorinMDIClient& client) {
  client.file_data.file_name.clear();
  client.file_data.flags =
      kFileMustExist | kFileAllowMultiSelect | kFileHideReadOnly | kFileOverwritePrompt;
  client.file_data.filter = "All Files (*.*)|*.*";
  TFileOpenDialog open(&client, client.file_data, "Add to Library");
  if (open.Execute() != IDOK) return;
  // One dialog per file, in the order given, each with the file's whole path: the list keeps a
  // name with blanks in one piece, where the blank-separated text would split it. Several files
  // are added in one change once the last dialog is answered: those answered with OK.
  const std::vector<std::string> chosen = client.file_data.chosen_files;
  std::vector<AnsweredAdd> answers;
  if (chosen.size() > 1) client.answered_adds = &answers;
  for (const std::string& path : chosen) {
    client.file_data.file_name = path;
    RunCommandDialog(client, kDlgAddMember, false);
  }
  client.answered_adds = nullptr;
  if (!answers.empty()) AddAnswered(theApp->frame, client.ActiveLibraryWindow(), answers);
}

void CompressLibrary(quorinMDIClient& client) {
  if (!client.ChooseLibraryToWrite("Compress Library")) return;
  const std::string& target = client.file_data.file_name;
  FileSystem& files = *CurrentFileSystem();
  if (files.Identify(target.c_str()) == files.Identify(theApp->open_data.file_name.c_str())) {
    ShowComposed(theApp->frame, ComposeNumbered(message::kCompressOntoItself, target.c_str()),
                 "Warning", MessageBoxButtons::kOk, true);
    return;
  }
  SetCursor(CursorShape::kWait);
  Result status = Library().Compress(target.c_str());
  SetCursor(CursorShape::kArrow);
  if (status == Result::kDamagedData) {
    // The copy is complete and carries the damage as it was stored.
    for (const LIBRARY::DamagedVersion& damaged : Library().DamagedVersions()) {
      ShowDamagedVersion(&client, damaged.member, damaged.version, true);
    }
    status = Result::kOk;
  }
  if (status == Result::kOk) {
    ShowComposed(theApp->frame, ComposeNumbered(message::kCompressed, target.c_str()),
                 "Information", MessageBoxButtons::kOk, true);
  } else {
    // A write fails on the copy (the open library is only read); anything else is said in words.
    std::string reason =
        status == Result::kWriteFailed ? "The file cannot be written" : FailureInWords(status);
    ShowComposed(theApp->frame,
                 ComposeNumbered(message::kCompressFailed, target.c_str(), reason.c_str()),
                 "Warning", MessageBoxButtons::kOk, true);
  }
}
