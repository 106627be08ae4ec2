/*
 * Turns numbered messages and engine results into text and shows it in message boxes. Fixed
 * messages go straight through ShowMessage; the others are filled by ComposeNumbered, with
 * Formatted doing the printf work, and mostly shown by ShowComposed. FirstLine gives both kinds
 * the same opening line. ShowNotChanged words a failure through FailureInWords before
 * ShowSystemError shows it, while PomwinFatalMessage shows its text without a number.
 */
#include "win/messages.h"

#include <cstdarg>
#include <cstdio>

#include "win/app.h"

namespace {

std::string Formatted(const char* format, va_list arguments) {
  // A va_list can be walked only once, so the measuring call uses up a copy and leaves arguments
  // for the writing call.
  va_list measure;
  va_copy(measure, arguments);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  // The extra byte takes the terminating null that vsnprintf writes; the resize below cuts it off
  // again.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string FirstLine(int number) { return "MESSAGE NUMBER " + std::to_string(number) + " \n"; }

}  // namespace

void ShowMessage(const FixedMessage& message) {
  MessageBeep(BeepKind::kExclamation);
  MessageBox(nullptr, FirstLine(message.number) + message.text,
             message.number < 2000 ? "Warning" : "Information", MessageBoxIcon::kExclamation,
             MessageBoxButtons::kOk);
}

// message is taken by value because va_start may not name a reference parameter. The arguments
// must match the format's types, so a std::string goes in as its c_str().
std::string ComposeNumbered(ComposedMessage message, ...) {
  va_list arguments;
  va_start(arguments, message);
  std::string rest = Formatted(message.format, arguments);
  va_end(arguments);
  return FirstLine(message.number) + rest;
}

int ShowComposed(TWindow* owner, const std::string& text, const std::string& caption,
                 MessageBoxButtons buttons, bool beep) {
  if (beep) MessageBeep(BeepKind::kExclamation);
  return MessageBox(owner, text, caption, MessageBoxIcon::kExclamation, buttons);
}

void ShowSystemError(TWindow* owner, const std::string& subject, const std::string& what_went_wrong,
                     const char* not_done) {
  std::string text =
      ComposeNumbered(message::kSystemError, subject.c_str(), what_went_wrong.c_str(), not_done);
  ShowComposed(owner, text, "Warning", MessageBoxButtons::kOk, true);
}

std::string FailureInWords(Result result) {
  if (theApp != nullptr && theApp->HasLibrary()) {
    // The engine's sentence is asked for first, so it wins over the general wording below, even
    // for kWriteFailed or kInUse.
    std::string recovery = theApp->library->RecoveryText(result, theApp->open_data.file_name);
    if (!recovery.empty()) return recovery;
  }
  if (result == Result::kWriteFailed) return "The library file cannot be written";
  if (result == Result::kInUse) return "The library is in use by another program";
  if (result == Result::kNoLibrary)
    return "Another program replaced, changed or removed the library file";
  return "System error number " + std::to_string(ResultCode(result));
}

void ShowNotChanged(TWindow* owner, Result status, const std::string& subject, const char* where,
                    const char* not_done) {
  if (status == Result::kNotFound) {
    // owner, subject and not_done go unused on this path: the row-gone message has its own box and
    // wording.
    ShowRowGone(where);
  } else {
    ShowSystemError(owner, subject, FailureInWords(status), not_done);
  }
}

void ShowNeedsRecovery(TWindow* owner, const std::string& recovery, const char* not_done) {
  ShowComposed(owner, ComposeNumbered(message::kNeedsRecovery, recovery.c_str(), not_done),
               "Warning", MessageBoxButtons::kOk, true);
}

void ShowDamagedVersion(TWindow* owner, const std::string& member, int version, bool copied) {
  std::string text = ComposeNumbered(message::kDamagedVersion, member.c_str(), version);
  // Continues the sentence the format ends with, "the stored data are damaged", on a new line.
  if (copied) text += " \n and were copied as they are stored, the damage with them";
  ShowComposed(owner, text, "Warning", MessageBoxButtons::kOk, true);
}

void ShowRowGone(const char* where) {
  MessageBeep(BeepKind::kExclamation);
  std::string text = ComposeNumbered(message::kRowGone, where);
  MessageBox(nullptr, text, "Warning", MessageBoxIcon::kExclamation, MessageBoxButtons::kOk);
}

void PomwinFatalMessage(const char* text) {
  MessageBox(nullptr, text, "Fatal Error", MessageBoxIcon::kExclamation, MessageBoxButtons::kOk);
}
