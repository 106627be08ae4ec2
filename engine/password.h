// The password rule both front ends apply right after opening a library.
//
// The stored password is the "DATE" item's value, at most 13 characters, trailing blanks removed;
// empty (or no "DATE" item) means the library has no password. A password is accepted only when it
// equals the stored one exactly, letter case included.
#pragma once

#include <string>

class LIBRARY;

std::string StoredPassword(LIBRARY& library);
// The stored password that a "DATE" value holds.
std::string PasswordInValue(const char* value);

enum class PasswordVerdict {
  kNotNeeded,  // the library has no password
  kAccepted,
  kMissing,  // a password is needed and none was given (typed is null)
  kRefused,  // the password given differs
};

// How the typed text is taken: the command-line tool compares it as given; the desktop program
// removes its trailing blanks first (an empty entry then differs from any password).
enum class TypedPassword { kAsGiven, kTrimTrailingBlanks };

PasswordVerdict CheckPassword(LIBRARY& library, const char* typed, TypedPassword how);
