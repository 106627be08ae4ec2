// Numbered messages. Every message about a library operation starts with the line
// "MESSAGE NUMBER %d \n": 1000 to 1999 warnings, 2000 to 2999 successes, 3000 to 3999
// confirmations, 4000 a prompt.
#pragma once

#include <string>

#include "engine/base/result.h"
#include "platform/window/message_box.h"

class TWindow;

// Sounds the exclamation beep; then, for a number of the fixed table, shows its text in a box
// without owner captioned "Warning" (below 2000) or "Information", exclamation icon, OK.
void ShowMessage(int number);

// "MESSAGE NUMBER %d \n" with number, followed by format filled with the arguments; format's
// leading "%s" stands for that first line.
std::string ComposeNumbered(int number, const char* format, ...);

// A composed message in a box owned by owner with the exclamation icon; beeps first when asked.
int ShowComposed(TWindow* owner, const std::string& text, const std::string& caption,
                 MessageBoxButtons buttons, bool beep);

// Warning 1016 in a box owned by owner, after the beep: the file or version it is about on its
// second line, what went wrong, in words, on its third ("The file cannot be read"), and what was
// not done on its fourth ("file not added").
void ShowSystemError(TWindow* owner, const std::string& subject, const std::string& what_went_wrong,
                     const char* not_done);
// An engine status in words, for the failures no caller knows better: the engine's sentence about
// the open library for a change cut short or a library it may only read (see
// LIBRARY::RecoveryText), otherwise "System error number 7".
std::string FailureInWords(Result result);
// Warning 1027 in a box owned by owner, after the beep: the engine's sentence about the library
// whose change was cut short (recovery) on its second line, what was not done on its third.
void ShowNeedsRecovery(TWindow* owner, const std::string& recovery, const char* not_done);

// Warning 1022 in a box owned by owner, after the beep: the version's data do not match the
// checksum stored with them (they were shown or written all the same).
// After a compress (copied): the version was copied as stored, so the copy keeps the damage.
void ShowDamagedVersion(TWindow* owner, const std::string& member, int version,
                        bool copied = false);

// Warning 1023: the selected row is no longer in where ("the library", "the group", "the class"),
// because another program changed the library.
void ShowRowGone(const char* where);

// The engine's fatal-message routine: the text in a box without owner captioned "Fatal Error".
void PomwinFatalMessage(const char* text);
