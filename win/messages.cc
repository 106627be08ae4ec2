#include "win/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "win/app.h"

namespace {

const std::map<int, const char*>& MessageTable() {
  static const std::map<int, const char*> table = {
      {1000, "MESSAGE NUMBER %d \n Please select from the list"},
      {1001, "MESSAGE NUMBER %d \n Group name is blank"},
      {1002, "MESSAGE NUMBER %d \n A group with this name already exists"},
      {1003, "MESSAGE NUMBER %d \n Failed to create group"},
      {1004, "MESSAGE NUMBER %d \n Class name is blank"},
      {1005, "MESSAGE NUMBER %d \n A class with this name already exists"},
      {1006, "MESSAGE NUMBER %d \n Failed to create class"},
      {1007, "MESSAGE NUMBER %d \n Failed to create library"},
      {1008, "MESSAGE NUMBER %d \n Please enter the old password"},
      {1009, "MESSAGE NUMBER %d \n Please enter the new password"},
      {1010, "MESSAGE NUMBER %d \n Please verify the new password"},
      {1011, "MESSAGE NUMBER %d \n Old password is incorrect"},
      {1012, "MESSAGE NUMBER %d \n New password does not match verfiy"},
      {1013, "MESSAGE NUMBER %d \n Failed to change password"},
      {1014, "MESSAGE NUMBER %d \n Failed to change library description"},
      {1017, "MESSAGE NUMBER %d \n Group membership limit exceeded"},
      {1020, "MESSAGE NUMBER %d \n The library is read-only: it can be viewed and extracted only"},
      {1021, "MESSAGE NUMBER %d \n The library is read-only: nothing was changed"},
      {1023,
       "MESSAGE NUMBER %d \n The selected row is no longer in the library: \n another program "
       "changed it, the lists show it as it is now"},
      {2000, "MESSAGE NUMBER %d \n Group created okay"},
      {2001, "MESSAGE NUMBER %d \n Class created okay"},
      {2002, "MESSAGE NUMBER %d \n Library created okay"},
      {2003, "MESSAGE NUMBER %d \n Password changed okay"},
      {2004, "MESSAGE NUMBER %d \n Library description changed okay"},
  };
  return table;
}

std::string Formatted(const char* format, va_list arguments) {
  va_list measure;
  va_copy(measure, arguments);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string FirstLine(int number) { return "MESSAGE NUMBER " + std::to_string(number) + " \n"; }

}  // namespace

void ShowMessage(int number) {
  MessageBeep(BeepKind::kExclamation);
  auto found = MessageTable().find(number);
  if (found == MessageTable().end()) return;
  // Each format holds the whole text and takes the number once, in its first line.
  std::string text = std::string(found->second);
  text.replace(text.find("%d"), 2, std::to_string(number));
  MessageBox(nullptr, text, number < 2000 ? "Warning" : "Information", MessageBoxIcon::kExclamation,
             MessageBoxButtons::kOk);
}

std::string ComposeNumbered(int number, const char* format, ...) {
  // The leading "%s" receives the first line; the rest of the format takes the arguments.
  const char* rest_format = std::strncmp(format, "%s", 2) == 0 ? format + 2 : format;
  va_list arguments;
  va_start(arguments, format);
  std::string rest = Formatted(rest_format, arguments);
  va_end(arguments);
  return FirstLine(number) + rest;
}

int ShowComposed(TWindow* owner, const std::string& text, const std::string& caption,
                 MessageBoxButtons buttons, bool beep) {
  if (beep) MessageBeep(BeepKind::kExclamation);
  return MessageBox(owner, text, caption, MessageBoxIcon::kExclamation, buttons);
}

void ShowSystemError(TWindow* owner, const std::string& subject, const std::string& what_went_wrong,
                     const char* not_done) {
  std::string text = ComposeNumbered(1016, "%s %s \n %s \n %s ", subject.c_str(),
                                     what_went_wrong.c_str(), not_done);
  ShowComposed(owner, text, "Warning", MessageBoxButtons::kOk, true);
}

std::string FailureInWords(Result result) {
  if (theApp != nullptr && theApp->HasLibrary()) {
    std::string recovery = theApp->library->RecoveryText(result, theApp->open_data.file_name);
    if (!recovery.empty()) return recovery;
  }
  return "System error number " + std::to_string(ResultCode(result));
}

void ShowNeedsRecovery(TWindow* owner, const std::string& recovery, const char* not_done) {
  ShowComposed(owner, ComposeNumbered(1027, "%s %s \n %s", recovery.c_str(), not_done), "Warning",
               MessageBoxButtons::kOk, true);
}

void ShowDamagedVersion(TWindow* owner, const std::string& member, int version, bool copied) {
  std::string text = ComposeNumbered(
      1022, "%s The checksum of %s version %d does not match: \n the stored data are damaged",
      member.c_str(), version);
  if (copied) text += " \n and were copied as they are stored, the damage with them";
  ShowComposed(owner, text, "Warning", MessageBoxButtons::kOk, true);
}

void ShowRowGone(const char* where) {
  MessageBeep(BeepKind::kExclamation);
  std::string text = ComposeNumbered(
      1023,
      "%s The selected row is no longer in %s: \n another program changed it, the lists show it "
      "as it is now",
      where);
  MessageBox(nullptr, text, "Warning", MessageBoxIcon::kExclamation, MessageBoxButtons::kOk);
}

void PomwinFatalMessage(const char* text) {
  MessageBox(nullptr, text, "Fatal Error", MessageBoxIcon::kExclamation, MessageBoxButtons::kOk);
}
