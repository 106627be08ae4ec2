// The user's private runtime folder, where the programs keep what only this user may reach: the
// DDE sockets and the one-copy lock files. It is the first of these that is a private folder, a
// directory (not a symbolic link) owned by the user with mode 0700:
//   1. $XDG_RUNTIME_DIR, when it is an absolute path; made (without parents) when missing, as Qt
//      makes it at the start of every Qt program, so that the choice never depends on which
//      program started first;
//   2. pomrel-runtime-<uid> in $TMPDIR (when absolute, else /tmp), made on first use;
//   3. $HOME/.cache/pomrel/run, made on first use,
// so a folder that someone else made first, opened to others or replaced by a link is passed
// over and can neither be used against the user nor keep the programs from working. Every program
// of the user finds the same folder, as long as they share one environment.
#pragma once

#include <optional>
#include <string>

// The folder's path, made if need be; nullopt when none of the three is or can be made private.
std::optional<std::string> PrivateRuntimeFolder();

// Opens path for reading and writing, creating it with mode 0600, never through a symbolic link
// and closed on exec. Returns the descriptor, or -1.
int OpenPrivateFile(const std::string& path);
