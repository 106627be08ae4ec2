/*
 * Keeps the installed script and plays its steps against the interactions that appear. The Expect
 * methods queue steps at the back; TakeStep logs what appeared, compares it with the front step
 * and removes that step only on a match. RunDialog then applies the step's actions to the dialog,
 * while AnswerMessageBox and AnswerFileDialog hand back what the step holds. After a mismatch the
 * step stays queued, so the interaction it describes can still meet it later.
 */
#include "platform/window/test_seam.h"

#include "platform/window/dialog.h"

namespace {
// Not owned: whoever installs a script keeps it alive until another script or null takes its
// place.
InteractionScript* active_script = nullptr;

const char* IconName(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kExclamation:
      return "exclamation";
    case MessageBoxIcon::kInformation:
      return "information";
    case MessageBoxIcon::kStop:
      return "stop";
    case MessageBoxIcon::kNone:
      break;
  }
  return "no icon";
}

// Used for steps that are no dialogs, since TakeStep names an expected dialog by its id instead.
const char* KindName(InteractionKind kind) {
  switch (kind) {
    case InteractionKind::kDialog:
      return "a dialog";
    case InteractionKind::kMessageBox:
      return "a message box";
    case InteractionKind::kFileDialog:
      return "a file dialog";
    case InteractionKind::kBeep:
      break;
  }
  return "a beep";
}
}  // namespace

InteractionScript* ActiveScript() { return active_script; }
void InstallScript(InteractionScript* script) { active_script = script; }

std::string Interaction::Describe() const {
  switch (kind) {
    case InteractionKind::kDialog:
      return "dialog " + std::to_string(dialog_id) + " \"" + caption + "\"";
    case InteractionKind::kMessageBox:
      return std::string("message box \"") + caption + "\" (" + IconName(icon) + "): \"" + text +
             "\"";
    case InteractionKind::kFileDialog:
      return std::string(file_kind == FileDialogKind::kSave ? "save" : "open") + " file dialog \"" +
             caption + "\"";
    case InteractionKind::kBeep:
      break;
  }
  return "beep";
}

// The action runs later, in RunDialog, so the lambda holds its own copies of id and text.
DialogAction TypeText(int id, const std::string& text) {
  std::string description = "type \"" + text + "\" into " + std::to_string(id);
  return {[id, text](TDialog& dialog) {
            if (TEdit* edit = dialog.Edit(id))
              edit->Type(text);
            else
              dialog.SetDlgItemText(id, text);
          },
          description};
}

// The order of the lookups decides: a check box first, then a button, and for any other id the
// bare command is sent to the dialog.
DialogAction Click(int id) {
  return {[id](TDialog& dialog) {
            if (TCheckBox* box = dialog.CheckBox(id))
              box->Click();
            else if (TButton* button = dialog.Button(id))
              button->Click();
            else
              dialog.SendCommand(id);
          },
          "click " + std::to_string(id)};
}

DialogAction SelectRows(int id, const std::vector<int>& rows) {
  return {[id, rows](TDialog& dialog) {
            if (TListBox* list = dialog.ListBox(id)) list->SelectRows(rows);
          },
          "select rows in " + std::to_string(id)};
}

DialogAction Inspect(std::function<void(TDialog&)> check) { return {std::move(check), "inspect"}; }

InteractionScript& InteractionScript::ExpectDialog(int id, std::vector<DialogAction> actions) {
  Step step(InteractionKind::kDialog);
  step.dialog_id = id;
  step.actions = std::move(actions);
  steps_.push_back(std::move(step));
  return *this;
}

InteractionScript& InteractionScript::ExpectMessageBox(int answer) {
  Step step(InteractionKind::kMessageBox);
  step.answer = answer;
  steps_.push_back(std::move(step));
  return *this;
}

InteractionScript& InteractionScript::ExpectFileDialog(std::vector<std::string> paths) {
  Step step(InteractionKind::kFileDialog);
  step.paths = std::move(paths);
  steps_.push_back(std::move(step));
  return *this;
}

// The step's paths stay unset, which AnswerFileDialog returns as no value; ExpectFileDialog with
// an empty vector returns an empty list instead.
InteractionScript& InteractionScript::ExpectFileDialogCancel() {
  steps_.push_back(Step(InteractionKind::kFileDialog));
  return *this;
}

std::vector<Interaction> InteractionScript::SeenOf(InteractionKind kind) const {
  std::vector<Interaction> result;
  for (const Interaction& seen : seen_) {
    if (seen.kind == kind) result.push_back(seen);
  }
  return result;
}

bool InteractionScript::TakeStep(const Interaction& appeared, Step& taken) {
  // Logged before the comparison, so Seen() also holds the interactions that the script did not
  // expect.
  seen_.push_back(appeared);
  if (steps_.empty()) {
    failures_.push_back("unexpected " + appeared.Describe());
    return false;
  }
  const Step& next = steps_.front();
  // Only dialogs are compared by id; a message box or file dialog matches by kind, whatever its
  // caption. A step for dialog 100 that meets dialog 200 records "expected dialog 100 but dialog
  // 200 ... appeared".
  bool matches = next.kind == appeared.kind &&
                 (next.kind != InteractionKind::kDialog || next.dialog_id == appeared.dialog_id);
  if (!matches) {
    std::string expected = next.kind == InteractionKind::kDialog
                               ? "dialog " + std::to_string(next.dialog_id)
                               : std::string(KindName(next.kind));
    failures_.push_back("expected " + expected + " but " + appeared.Describe() + " appeared");
    return false;
  }
  // Moved out before pop_front, which destroys the element that next refers to.
  taken = std::move(steps_.front());
  steps_.pop_front();
  return true;
}

int InteractionScript::RunDialog(TDialog& dialog) {
  Interaction appeared;
  appeared.kind = InteractionKind::kDialog;
  appeared.dialog_id = dialog.ResourceId();
  appeared.caption = dialog.Title();
  appeared.owned = dialog.Parent() != nullptr;
  Step step(InteractionKind::kDialog);
  if (!TakeStep(appeared, step)) {
    dialog.CloseWindow(IDCANCEL);
    return IDCANCEL;
  }
  // The step has already left the queue, so a message box or dialog opened by an action takes the
  // step after it.
  for (const DialogAction& action : step.actions) {
    // Asked before each action: if the second of three actions closes the dialog, the third is not
    // applied and the failure names it.
    if (!dialog.IsOpen()) {
      failures_.push_back(appeared.Describe() + " closed before \"" + action.description + "\"");
      break;
    }
    action.apply(dialog);
  }
  if (dialog.IsOpen()) {
    failures_.push_back(appeared.Describe() + " still open after its script");
    dialog.CloseWindow(IDCANCEL);
  }
  return dialog.Result();
}

int InteractionScript::AnswerMessageBox(const Interaction& box) {
  Step step(InteractionKind::kMessageBox);
  // An unexpected box gets IDCANCEL only when its buttons are OK and Cancel; with other buttons it
  // gets IDOK.
  if (!TakeStep(box, step)) return box.buttons == MessageBoxButtons::kOkCancel ? IDCANCEL : IDOK;
  return step.answer;
}

std::optional<std::vector<std::string>> InteractionScript::AnswerFileDialog(
    const Interaction& dialog) {
  Step step(InteractionKind::kFileDialog);
  if (!TakeStep(dialog, step)) return std::nullopt;
  return step.paths;
}

// Beeps are logged without TakeStep, so they use up no step and cause no failure.
void InteractionScript::RecordBeep(BeepKind kind) {
  Interaction beep;
  beep.kind = InteractionKind::kBeep;
  beep.beep = kind;
  seen_.push_back(beep);
}
