#include "platform/window/file_dialog.h"

#include <unistd.h>

#include <QFileDialog>
#include <QStringList>
#include <filesystem>

#include "platform/window/test_seam.h"
#include "platform/window/window.h"

namespace {

// "A (*.a)|*.a|B (*.b)|*.b|" as Qt's name filters: the description shows its pattern.
QStringList QtFilters(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) continue;
    QString description = parts[i];
    if (!description.contains('(')) description += " (" + parts[i + 1] + ")";
    filters << description;
  }
  return filters;
}

std::optional<std::vector<std::string>> RunQtDialog(TWindow* parent, const TOpenSaveData& data,
                                                    const std::string& title, FileDialogKind kind) {
  QWidget* owner =
      (parent != nullptr && parent->Widget() != nullptr) ? parent->Widget()->window() : nullptr;
  QFileDialog dialog(owner, QString::fromStdString(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(QtFilters(data.filter));
  if (!data.initial_dir.empty()) dialog.setDirectory(QString::fromStdString(data.initial_dir));
  if (!data.file_name.empty()) dialog.selectFile(QString::fromStdString(data.file_name));
  if (kind == FileDialogKind::kSave) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (data.flags & kFileOverwritePrompt) == 0);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((data.flags & kFileAllowMultiSelect) ? QFileDialog::ExistingFiles
                       : (data.flags & kFileMustExist)      ? QFileDialog::ExistingFile
                                                            : QFileDialog::AnyFile);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& path : dialog.selectedFiles()) paths.push_back(path.toStdString());
  if (paths.empty()) return std::nullopt;
  return paths;
}

}  // namespace

void CompleteFileChoice(TOpenSaveData& data, FileDialogKind kind, std::vector<std::string> paths) {
  namespace fs = std::filesystem;
  if (kind == FileDialogKind::kSave && !data.default_ext.empty() &&
      !fs::path(paths.front()).has_extension()) {
    paths.front() += "." + data.default_ext;
  }
  std::string directory = fs::path(paths.front()).parent_path().string();
  if (!directory.empty() && chdir(directory.c_str()) != 0) {
    // The folder exists (the dialog just listed it); a failure leaves the directory as it was.
  }
  data.chosen_files = paths;
  if (paths.size() == 1) {
    data.file_name = paths.front();
    return;
  }
  std::string joined = directory;
  for (const std::string& path : paths) joined += " " + fs::path(path).filename().string();
  data.file_name = joined;
}

int TFileDialog::Execute() {
  std::optional<std::vector<std::string>> chosen;
  if (InteractionScript* script = ActiveScript()) {
    Interaction appeared;
    appeared.kind = InteractionKind::kFileDialog;
    appeared.caption = title_;
    appeared.file_kind = kind_;
    appeared.flags = data_.flags;
    appeared.filter = data_.filter;
    appeared.file_name = data_.file_name;
    appeared.owned = parent_ != nullptr;
    chosen = script->AnswerFileDialog(appeared);
  } else {
    chosen = RunQtDialog(parent_, data_, title_, kind_);
  }
  if (!chosen || chosen->empty()) return IDCANCEL;
  CompleteFileChoice(data_, kind_, std::move(*chosen));
  return IDOK;
}
