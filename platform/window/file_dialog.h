// The common file open and save dialogs and the data record they share with their caller.
//
// On OK the chosen file's folder becomes the current directory. The data's chosen files list the
// full path of every file chosen, in order; with several files chosen the data's file name becomes
// the directory followed by the names, separated by single blanks, as the old dialog returned them
// (a name with blanks cannot be told apart there, so callers that add files take the list). A save
// dialog appends the default extension to a name typed without one (the name it offered is kept as
// offered), and then, with kFileOverwritePrompt, asks before that file is replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TWindow;

// Only a plain file, a folder or a name not yet taken can be chosen: a FIFO, a device or an entry
// of /proc or /sys is refused with a message box and the dialog comes back. The dialog tells files'
// types by their names and never reads a file it lists. "*.*" in a filter matches every name, with
// or without a dot.

// Flag bits of TOpenSaveData::flags.
enum : std::uint32_t {
  kFileOverwritePrompt = 0x0002,  // save: ask before an existing file is chosen
  kFileHideReadOnly = 0x0004,
  kFileAllowMultiSelect = 0x0200,
  kFileMustExist = 0x1000,  // open: only an existing file is accepted
};

struct TOpenSaveData {
  TOpenSaveData(std::uint32_t flags_asked, std::string filter_pairs, std::string first_dir = {},
                std::string extension = {}, int path_limit = 512)
      : flags(flags_asked),
        filter(std::move(filter_pairs)),
        initial_dir(std::move(first_dir)),
        default_ext(std::move(extension)),
        max_path(path_limit) {}

  std::uint32_t flags;
  std::string filter;  // "Text (*.txt)|*.txt|All Files (*.*)|*.*|": description and pattern pairs
  std::string file_name;
  std::vector<std::string> chosen_files;  // after OK: the full path of each chosen file
  std::string initial_dir;
  std::string default_ext;
  int max_path;
};

enum class FileDialogKind { kOpen, kSave };

class TFileDialog {
 public:
  TFileDialog(TWindow* parent, TOpenSaveData& data, std::string title, FileDialogKind kind)
      : parent_(parent), data_(data), title_(std::move(title)), kind_(kind) {}
  // IDOK with data.file_name set, or IDCANCEL with the data unchanged.
  int Execute();

 private:
  // The paths the user chose (the script's, with one installed), or nothing on Cancel.
  std::optional<std::vector<std::string>> Ask();
  // True unless path is an existing file the user does not want replaced.
  bool ReplaceConfirmed(const std::string& path) const;

  TWindow* parent_;
  TOpenSaveData& data_;
  std::string title_;
  FileDialogKind kind_;
};

class TFileOpenDialog : public TFileDialog {
 public:
  TFileOpenDialog(TWindow* parent, TOpenSaveData& data, std::string title)
      : TFileDialog(parent, data, std::move(title), FileDialogKind::kOpen) {}
};

class TFileSaveDialog : public TFileDialog {
 public:
  TFileSaveDialog(TWindow* parent, TOpenSaveData& data, std::string title)
      : TFileDialog(parent, data, std::move(title), FileDialogKind::kSave) {}
};

// Whether a path may be chosen: one the programs can read or write without waiting for good, a
// plain file or one that fails at once (none yet, which a save creates; a folder). A FIFO, a device
// or a /proc entry is neither.
bool CanBeChosen(const std::string& path);

// The path a save dialog writes for the path chosen: with the default extension when the name was
// typed without one.
std::string SavedPath(const TOpenSaveData& data, FileDialogKind kind, const std::string& path);

// What a confirmed choice does to the data and the current directory (shared by the real dialog
// and the test seam, so both take the same path).
void CompleteFileChoice(TOpenSaveData& data, FileDialogKind kind, std::vector<std::string> paths);
