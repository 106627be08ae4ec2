// How every subcommand reaches a library: exit statuses, messages naming the file, the checks
// before LIBRARY opens a file, and the password rule.
//
// Messages go to standard error as "pomutil: FILE: text". A password comes from --password, else
// from the variable POMREL_PASSWORD, else, only when standard input is a terminal, from a prompt.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/library.h"

enum ExitStatus { kExitOk = 0, kExitProblem = 1, kExitError = 2 };

void Complain(const std::string& file, const std::string& text);

struct PasswordOption {
  std::optional<std::string> given;  // --password
};

// The password given with --password, else in POMREL_PASSWORD; nothing is asked.
std::optional<std::string> GivenPassword(const PasswordOption& option);

// True when stored (the library's stored password; empty for none) lets the user in. Names the
// file on standard error when it does not.
bool PasswordAccepted(const std::string& path, const std::string& stored,
                      const PasswordOption& option);

// The options the variables POMREL_SYNC and POMREL_LOCK_WAIT_MS give.
LibraryOptions OptionsFromEnvironment();

// The file opened read-only as a LIBRARY that loads none of it, for the commands that scan the
// file themselves under its shared lock (LIBRARY::WhileShared); null after a message when it is
// missing, not a regular file or unreadable.
std::unique_ptr<LIBRARY> OpenUnloaded(const std::string& path);

// A library that loads and lets the user in, opened read-only; null after a message otherwise.
std::unique_ptr<LIBRARY> OpenLibrary(const std::string& path, const PasswordOption& option);
// The same, opened to be changed; null after a message also when the file cannot be written.
std::unique_ptr<LIBRARY> OpenLibraryToChange(const std::string& path, const PasswordOption& option);

// Why a change of the library answered status, for a message that ends "; nothing changed".
std::string WhyNotChanged(Result status);

// A member's version: the numbered one, or the newest when number is 0. Null after a message.
LIBFILE* FindVersion(LIBRARY& library, const std::string& path, const std::string& member,
                     s32 number);

// text in double quotes with C's escapes: \" and \\, and every control character in octal
// (\012, \033), as git quotes a path and fast-import reads one.
std::string CQuoted(const std::string& text);
// text as a terminal may show it: as it is when it holds no control character, else CQuoted.
std::string Shown(const std::string& text);

// "1 version", "2 versions".
std::string Plural(std::int64_t count, const char* one, const char* many);

// Text of a fixed field: up to its first NUL, without trailing blanks.
std::string FieldText(const char* field, std::size_t size);
