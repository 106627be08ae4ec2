// The test seam: every modal interaction (a dialog run modally, a message box, a file dialog) and
// every beep passes through here. Without a script the real Qt interaction runs. With a script
// installed, each interaction takes the script's next step instead, and is logged; an interaction
// the script does not expect is answered with Cancel and recorded as a failure naming what
// appeared, so nothing ever waits for a person.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/file_dialog.h"
#include "platform/window/font.h"
#include "platform/window/message_box.h"

class TDialog;

enum class InteractionKind { kDialog, kMessageBox, kFileDialog, kBeep };

// One interaction as it appeared.
struct Interaction {
  InteractionKind kind = InteractionKind::kBeep;
  int dialog_id = 0;    // dialog
  std::string caption;  // dialog caption, message box caption, file dialog title
  std::string text;     // message box text
  MessageBoxIcon icon = MessageBoxIcon::kNone;
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  bool owned = false;  // message box, dialog: has an owner window
  BeepKind beep = BeepKind::kDefault;
  FileDialogKind file_kind = FileDialogKind::kOpen;
  std::uint32_t flags = 0;  // file dialog
  std::string filter;       // file dialog
  std::string file_name;    // file dialog: the name it was opened with

  std::string Describe() const;
};

// One step inside a scripted dialog.
struct DialogAction {
  std::function<void(TDialog&)> apply;
  std::string description;
};
// Types text into control id as a user would (the field's limit and letter case apply).
DialogAction TypeText(int id, const std::string& text);
// Clicks control id: a button or a check box (its command reaches the dialog).
DialogAction Click(int id);
// Selects the rows of list box id (several in a multiple-selection list).
DialogAction SelectRows(int id, const std::vector<int>& rows);
// Runs a check on the dialog as it stands.
DialogAction Inspect(std::function<void(TDialog&)> check);

class InteractionScript {
 public:
  // The next dialog is id: apply the actions in order. The last action normally presses a button
  // that closes it; a dialog still open after its actions is a failure and is cancelled.
  InteractionScript& ExpectDialog(int id, std::vector<DialogAction> actions);
  // The next message box: log it and answer.
  InteractionScript& ExpectMessageBox(int answer = IDOK);
  // The next file dialog: choose these paths (several for a multiple selection).
  InteractionScript& ExpectFileDialog(std::vector<std::string> paths);
  InteractionScript& ExpectFileDialogCancel();

  const std::vector<Interaction>& Seen() const { return seen_; }
  std::vector<Interaction> SeenOf(InteractionKind kind) const;
  const std::vector<std::string>& Failures() const { return failures_; }
  // Steps not yet taken.
  std::size_t Pending() const { return steps_.size(); }

  // Called by the layer.
  int RunDialog(TDialog& dialog);
  int AnswerMessageBox(const Interaction& box);
  std::optional<std::vector<std::string>> AnswerFileDialog(const Interaction& dialog);
  void RecordBeep(BeepKind kind);
  void RecordCursor(CursorShape shape) { cursors_.push_back(shape); }
  // The cursor shapes asked for, in order (kept apart from the interactions).
  const std::vector<CursorShape>& Cursors() const { return cursors_; }

 private:
  struct Step {
    explicit Step(InteractionKind step_kind) : kind(step_kind) {}
    InteractionKind kind;
    int dialog_id = 0;
    std::vector<DialogAction> actions;
    int answer = IDOK;
    std::optional<std::vector<std::string>> paths;
  };
  // Logs what appeared; true with the step taken when it is the one the script expects next.
  bool TakeStep(const Interaction& appeared, Step& taken);

  std::deque<Step> steps_;
  std::vector<Interaction> seen_;
  std::vector<std::string> failures_;
  std::vector<CursorShape> cursors_;
};

// The script in force, or null (real interactions).
InteractionScript* ActiveScript();
void InstallScript(InteractionScript* script);

// Installs a script for the lifetime of the guard.
class ScopedScript {
 public:
  explicit ScopedScript(InteractionScript& script) { InstallScript(&script); }
  ~ScopedScript() { InstallScript(nullptr); }
  ScopedScript(const ScopedScript&) = delete;
  ScopedScript& operator=(const ScopedScript&) = delete;
};
