// "Add Member to Library" (290) and "Modify Member in a Library" (270): a new version with its
// description, and a new description for the version of the selected row. Both leave the library
// window's list as the library now stands.
#include <optional>

#include "platform/dos/file_stamp.h"
#include "win/app.h"
#include "win/child.h"
#include "win/client.h"
#include "win/command_dialog.h"
#include "win/field_limits.h"
#include "win/messages.h"
#include "win/resource_ids.h"
#include "win/rows.h"

namespace {

// A version's description as these dialogs store it: the text typed, blank-padded to its field.
std::string PaddedDescription(std::string text) {
  text.resize(kVersionDescriptionField, ' ');
  return text;
}

void ShowTooManyVersions(TWindow* owner) {
  std::string text = ComposeNumbered(message::kTooManyVersions,
                                     static_cast<int>(theApp->library->Header().max_active_count));
  ShowComposed(owner, text, "Warning", MessageBoxButtons::kOk, true);
}

// Stores the file at path as the next version with its description, both in one change: the
// version is there with its description, or not at all. kOk and the version; the engine's result
// otherwise (kNotFound when the file cannot be opened for its time and date).
Result AddVersion(const std::string& path, const std::string& description, LIBFILE*& added) {
  std::optional<dos::DosStamp> stamp = dos::ReadFileStamp(path.c_str());
  if (!stamp) return Result::kNotFound;
  LIBRARY& library = *theApp->library;
  std::string source = path;  // the engine folds the member name in it
  Result status = library.InOneChange([&] {
    Result added_status =
        library.AddFile(source.data(), stamp->time, stamp->date, nullptr, &added, 1);
    if (added_status != Result::kOk || added == nullptr)
      return added_status == Result::kOk ? Result::kWriteFailed : added_status;
    return library.SetDescription(added, PaddedDescription(description).c_str());
  });
  if (status != Result::kOk) added = nullptr;  // put back with the change
  return status;
}

// Why the file at path was not added, in words.
std::string AddFailure(Result status, const std::string& path) {
  if (status == Result::kNotFound) return "The file cannot be read";
  if (status == Result::kNoName) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    return name.empty() ? "The file has no name" : "Its name is longer than 12 characters";
  }
  return FailureInWords(status);
}

// Tells why the file at path was not added; nothing for kOk.
void ReportNotAdded(TWindow* owner, Result status, const std::string& path) {
  if (status == Result::kOk) return;
  if (status == Result::kTooManyVersions) {
    ShowTooManyVersions(owner);
  } else {
    ShowSystemError(owner, path, AddFailure(status, path), "file not added");
  }
}

void SetUpAddMember(quorinDlg& dialog) {
  dialog.SetPathText(kIdAddMemberPath, theApp->client->file_data.file_name);
  dialog.Edit(kIdAddMemberText)->SetTextLimit(kDescriptionLimit);
}

void OkAddMember(quorinDlg& dialog) {
  std::string description = dialog.Edit(kIdAddMemberText)->ReadField(kDescriptionLimit);
  std::string path = dialog.GetDlgItemText(kIdAddMemberPath);
  if (std::vector<AnsweredAdd>* answers = theApp->client->answered_adds) {
    // A file that cannot be read is said at once, before the next file's dialog.
    bool readable = dos::ReadFileStamp(path.c_str()).has_value();
    if (readable) answers->push_back({path, description});
    dialog.CloseWindow(IDCANCEL);
    if (!readable) ReportNotAdded(&dialog, Result::kNotFound, path);
    return;
  }
  LIBFILE* added = nullptr;
  auto status = AddVersion(path, description, added);
  if (added != nullptr && dialog.Source() != nullptr)
    dialog.Source()->List().AddString(VersionRow(*added, kLibraryRowWidth));
  dialog.CloseWindow(IDCANCEL);
  ReportNotAdded(&dialog, status, path);
}

// The member name (13 characters) and version (3 characters) of the row selected when dialog 270
// opened, as read; empty without one.
std::string SelectedMemberField(const quorinDlg& dialog) {
  return dialog.SelectedRow().size() > 1 ? RowMemberField(dialog.SelectedRow()) : std::string();
}
std::string SelectedVersionField(const quorinDlg& dialog) {
  return dialog.SelectedRow().size() > 1 ? RowVersionField(dialog.SelectedRow()) : std::string();
}

void SetUpModifyMember(quorinDlg& dialog) {
  dialog.SetDlgItemText(kIdModifyMemberName,
                        TrimTrailingBlanks(SelectedMemberField(dialog)) + ", version " +
                            std::to_string(VersionNumberOf(SelectedVersionField(dialog).c_str())));
  dialog.Edit(kIdModifyMemberText)->SetTextLimit(kDescriptionLimit);
}

void OkModifyMember(quorinDlg& dialog) {
  std::string description = dialog.Edit(kIdModifyMemberText)->ReadField(kDescriptionLimit);
  std::string member = TrimTrailingBlanks(SelectedMemberField(dialog));
  std::string version_text = SelectedVersionField(dialog);
  LIBFILE* version = nullptr;
  dialog.CloseWindow(IDCANCEL);
  LIBRARY& library = *theApp->library;
  ::Result status = library.Find(member, version_text.c_str(), kTypeFile, &version);
  if (status == Result::kOk)
    status = library.SetDescription(version, PaddedDescription(description).c_str());
  // kNotFound: another program deleted the version while the dialog was open.
  if (status != Result::kOk) {
    ShowNotChanged(&dialog, status, VersionInWords(member, version_text), "the library",
                   "description not changed");
    return;
  }
  if (dialog.Source() != nullptr)
    dialog.Source()->ReplaceSelectedRow(VersionRow(*version, kLibraryRowWidth));
}

constexpr DialogForm kForms[] = {
    {kDlgAddMember, SetUpAddMember, OkAddMember},
    {kDlgModifyMember, SetUpModifyMember, OkModifyMember},
};

}  // namespace

std::span<const DialogForm> MemberDialogForms() { return kForms; }

void AddAnswered(TWindow* owner, quorinMDIChild* window, const std::vector<AnsweredAdd>& answers) {
  std::vector<LIBFILE*> added;
  std::vector<std::pair<std::string, Result>> refused;
  Result status = theApp->library->InOneChange([&] {
    for (const AnsweredAdd& answer : answers) {
      LIBFILE* version = nullptr;
      Result one = AddVersion(answer.path, answer.description, version);
      if (one == Result::kOk) {
        added.push_back(version);
      } else {
        refused.emplace_back(answer.path, one);
      }
    }
    return Result::kOk;
  });
  if (status != Result::kOk) {
    for (const AnsweredAdd& answer : answers) ReportNotAdded(owner, status, answer.path);
    return;
  }
  if (window != nullptr) {
    for (LIBFILE* version : added) window->List().AddString(VersionRow(*version, kLibraryRowWidth));
  }
  for (const auto& [path, why] : refused) ReportNotAdded(owner, why, path);
}
