// Numbered messages. Every message about a library operation starts with the line
// "MESSAGE NUMBER %d \n": 1000 to 1999 warnings, 2000 to 2999 successes, 3000 to 3999
// confirmations, 4000 a prompt. Each message is named once below, in namespace message, with its
// number and its text; the calls name it.
#pragma once

#include <string>

#include "engine/base/result.h"
#include "platform/window/message_box.h"

class TWindow;

// A message shown as it stands: its number and the whole text after its first line.
struct FixedMessage {
  int number;
  const char* text;
};

// A message that names what it is about: its number and a printf format for the text after its
// first line.
struct ComposedMessage {
  int number;
  const char* format;
};

namespace message {
// Shown as they stand, by ShowMessage.
inline constexpr FixedMessage kSelectFromList{1000, " Please select from the list"};
inline constexpr FixedMessage kGroupNameBlank{1001, " Group name is blank"};
inline constexpr FixedMessage kGroupExists{1002, " A group with this name already exists"};
inline constexpr FixedMessage kGroupNotCreated{1003, " Failed to create group"};
inline constexpr FixedMessage kClassNameBlank{1004, " Class name is blank"};
inline constexpr FixedMessage kClassExists{1005, " A class with this name already exists"};
inline constexpr FixedMessage kClassNotCreated{1006, " Failed to create class"};
inline constexpr FixedMessage kLibraryNotCreated{1007, " Failed to create library"};
inline constexpr FixedMessage kOldPasswordMissing{1008, " Please enter the old password"};
inline constexpr FixedMessage kNewPasswordMissing{1009, " Please enter the new password"};
inline constexpr FixedMessage kVerifyMissing{1010, " Please verify the new password"};
inline constexpr FixedMessage kOldPasswordWrong{1011, " Old password is incorrect"};
inline constexpr FixedMessage kVerifyDiffers{1012, " New password does not match verfiy"};
inline constexpr FixedMessage kPasswordNotChanged{1013, " Failed to change password"};
inline constexpr FixedMessage kDescriptionNotChanged{1014, " Failed to change library description"};
inline constexpr FixedMessage kOpenedReadOnly{
    1020, " The library is read-only: it can be viewed and extracted only"};
inline constexpr FixedMessage kReadOnlyNothingChanged{
    1021, " The library is read-only: nothing was changed"};
inline constexpr FixedMessage kGroupCreated{2000, " Group created okay"};
inline constexpr FixedMessage kClassCreated{2001, " Class created okay"};
inline constexpr FixedMessage kLibraryCreated{2002, " Library created okay"};
inline constexpr FixedMessage kPasswordChanged{2003, " Password changed okay"};
inline constexpr FixedMessage kDescriptionChanged{2004, " Library description changed okay"};

// Composed with what they are about, by ComposeNumbered.
inline constexpr ComposedMessage kTooManyVersions{
    1015,
    "No more than %d active versions of a file \nare allowed in the library. \nDelete an old "
    "version and try again."};
inline constexpr ComposedMessage kSystemError{1016, " %s \n %s \n %s "};
inline constexpr ComposedMessage kGroupLimitExceeded{
    1017, " Group membership limit exceeded: \n %s not added to %s"};
inline constexpr ComposedMessage kCompressOntoItself{
    1018, " %s\n is the open library: choose another file for the compressed copy"};
inline constexpr ComposedMessage kCompressFailed{1019,
                                                 " Failed to compress library into\n %s \n %s"};
inline constexpr ComposedMessage kDamagedVersion{
    1022, " The checksum of %s version %d does not match: \n the stored data are damaged"};
inline constexpr ComposedMessage kRowGone{
    1023,
    " The selected row is no longer in %s: \n another program changed it, the lists show it as "
    "it is now"};
inline constexpr ComposedMessage kLibraryReplaced{
    1024,
    " %s\n is no longer the library that was opened: another program replaced or changed it. \n "
    "Its password was not given, so its windows are closed"};
inline constexpr ComposedMessage kLibraryGone{1025,
                                              " %s\n no longer exists: its windows are closed"};
inline constexpr ComposedMessage kNoLongerALibrary{
    1026, " %s\n is no longer a library: its windows are closed"};
inline constexpr ComposedMessage kNeedsRecovery{1027, " %s \n %s"};
inline constexpr ComposedMessage kLibraryUnreadableNow{
    1028, " %s\n can no longer be read: its windows are closed"};
inline constexpr ComposedMessage kCompressed{2005, " Library compressed into\n %s"};
inline constexpr ComposedMessage kConfirmDeleteVersion{
    3000, "Please confirm you want to delete\n %s version %s"};
inline constexpr ComposedMessage kConfirmDeleteGroup{3001, "Please confirm you want to delete %s"};
inline constexpr ComposedMessage kConfirmDeleteClass{3002,
                                                     "Please confirm you want to delete class %s"};
inline constexpr ComposedMessage kConfirmExtract{3003, "Please confirm extract %s as \n %s \n"};
inline constexpr ComposedMessage kEnterDescription{4000, "Please enter the new description"};
}  // namespace message

// Sounds the exclamation beep; then shows the message in a box without owner captioned "Warning"
// (below 2000) or "Information", exclamation icon, OK.
void ShowMessage(const FixedMessage& message);

// "MESSAGE NUMBER %d \n" with the message's number, followed by its format filled with the
// arguments.
std::string ComposeNumbered(ComposedMessage message, ...);

// A composed message in a box owned by owner with the exclamation icon; beeps first when asked.
int ShowComposed(TWindow* owner, const std::string& text, const std::string& caption,
                 MessageBoxButtons buttons, bool beep);

// Warning 1016 in a box owned by owner, after the beep: the file or version it is about on its
// second line, what went wrong, in words, on its third ("The file cannot be read"), and what was
// not done on its fourth ("file not added").
void ShowSystemError(TWindow* owner, const std::string& subject, const std::string& what_went_wrong,
                     const char* not_done);
// What warning 1016 says of a library file that cannot be opened by its name for reading.
inline constexpr const char* kLibraryUnreadable = "The library file cannot be read";
// An engine status in words, for the failures no caller knows better: the engine's sentence about
// the open library for a change cut short or a library it may only read (see
// LIBRARY::RecoveryText), "The library file cannot be written" for kWriteFailed, "The library is
// in use by another program" for kInUse (locked past the wait), "Another program replaced, changed
// or removed the library file" for kNoLibrary (the file under the name is not the library whose
// password was checked, or no library at all), otherwise its number ("System error number 10").
std::string FailureInWords(Result result);
// Why a change the user asked for was not made, after the beep: kNotFound (what the selected row
// showed was taken away meanwhile) as warning 1023 about where; any other failure as warning 1016
// in a box owned by owner about subject, in the words of FailureInWords, with not_done.
void ShowNotChanged(TWindow* owner, Result status, const std::string& subject, const char* where,
                    const char* not_done);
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
