#include "platform/window/file_dialog.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QStringList>
#include <QTreeView>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/window/dialog_window.h"
#include "platform/window/qt_convert.h"
#include "platform/window/test_seam.h"
#include "platform/window/window.h"

namespace {

// "A (*.a)|*.a|B (*.b)|*.b|" as Qt's name filters: the description shows its pattern. "*.*" meant
// every file on the old platform, where every name had a dot; here it is "*", so names without
// one (Makefile, README) are listed too.
QStringList QtFilters(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) continue;
    QString description = parts[i];
    QString pattern = parts[i + 1] == "*.*" ? QString("*") : parts[i + 1];
    qsizetype open = description.indexOf('(');
    if (open >= 0) description.truncate(open);
    filters << description.trimmed() + " (" + pattern + ")";
  }
  return filters;
}

// Icons and type names from the name alone. Qt's own provider reads a file's first bytes to tell
// its type, in the GUI thread, and a /proc entry (or anything else that never answers) would
// freeze the dialog for good.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return "Folder";
    QMimeType mime =
        QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    if (!mime.isDefault() && !mime.comment().isEmpty()) return mime.comment();
    return info.suffix().isEmpty() ? QString("File") : info.suffix().toUpper() + " File";
  }
};

// The kernel's pseudo file systems, whose files are not data and may never end.
bool OnPseudoFileSystem(const std::string& path) {
  struct statfs system {};
  if (statfs(path.c_str(), &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x73636673:  // securityfs
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CanBeChosen(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) return true;
  return S_ISREG(info.st_mode) && !OnPseudoFileSystem(path);
}

namespace {

// The file columns wide enough for their contents; the name column takes what is left.
void FitColumns(QFileDialog& dialog) {
  if (auto* tree = dialog.findChild<QTreeView*>("treeView")) {
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

std::optional<std::vector<std::string>> RunQtDialog(TWindow* parent, const TOpenSaveData& data,
                                                    const std::string& title, FileDialogKind kind) {
  QWidget* owner =
      (parent != nullptr && parent->Widget() != nullptr) ? parent->Widget()->window() : nullptr;
  QFileDialog dialog(DialogOwnerWindow(owner), QString::fromStdString(title));
  MakeDialogWindow(dialog);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  NameOnlyIconProvider icons;
  dialog.setIconProvider(&icons);
  dialog.setViewMode(QFileDialog::Detail);
  FitColumns(dialog);
  dialog.setNameFilters(QtFilters(data.filter));
  if (!data.initial_dir.empty()) dialog.setDirectory(QString::fromStdString(data.initial_dir));
  if (!data.file_name.empty()) dialog.selectFile(QString::fromStdString(data.file_name));
  if (kind == FileDialogKind::kSave) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The question about replacing a file is asked once the default extension is on the name, so
    // it names the file that will be written (TFileDialog::Execute()).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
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

std::string SavedPath(const TOpenSaveData& data, FileDialogKind kind, const std::string& path) {
  namespace fs = std::filesystem;
  if (kind != FileDialogKind::kSave || data.default_ext.empty() || fs::path(path).has_extension())
    return path;
  // The name the dialog offered is written as offered; only a name typed without an extension
  // gets the default one.
  if (!data.file_name.empty() && fs::path(path).filename() == fs::path(data.file_name).filename())
    return path;
  return path + "." + data.default_ext;
}

void CompleteFileChoice(TOpenSaveData& data, FileDialogKind kind, std::vector<std::string> paths) {
  namespace fs = std::filesystem;
  paths.front() = SavedPath(data, kind, paths.front());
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

std::optional<std::vector<std::string>> TFileDialog::Ask() {
  if (InteractionScript* script = ActiveScript()) {
    Interaction appeared;
    appeared.kind = InteractionKind::kFileDialog;
    appeared.caption = title_;
    appeared.file_kind = kind_;
    appeared.flags = data_.flags;
    appeared.filter = data_.filter;
    appeared.file_name = data_.file_name;
    appeared.owned = parent_ != nullptr;
    return script->AnswerFileDialog(appeared);
  }
  return RunQtDialog(parent_, data_, title_, kind_);
}

bool TFileDialog::ReplaceConfirmed(const std::string& path) const {
  std::error_code error;
  if (kind_ != FileDialogKind::kSave || (data_.flags & kFileOverwritePrompt) == 0 ||
      !std::filesystem::is_regular_file(path, error)) {
    return true;
  }
  return MessageBox(parent_, path + " already exists.\nDo you want to replace it?", title_,
                    MessageBoxIcon::kExclamation, MessageBoxButtons::kOkCancel) == IDOK;
}

int TFileDialog::Execute() {
  for (;;) {
    std::optional<std::vector<std::string>> chosen = Ask();
    if (!chosen || chosen->empty()) return IDCANCEL;
    auto refused = std::find_if(chosen->begin(), chosen->end(),
                                [](const std::string& path) { return !CanBeChosen(path); });
    if (refused == chosen->end()) {
      if (!ReplaceConfirmed(SavedPath(data_, kind_, chosen->front()))) continue;
      CompleteFileChoice(data_, kind_, std::move(*chosen));
      return IDOK;
    }
    // Reading or writing it could wait for ever; the user chooses again.
    MessageBox(parent_, *refused + "\n is not a plain file: choose another", title_,
               MessageBoxIcon::kExclamation, MessageBoxButtons::kOk);
  }
}
