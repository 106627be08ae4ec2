// The run around one pomrel command: the library's existence, CREATE with its overwrite question,
// opening, the password rule, the command, the status report and closing.
#pragma once

#include <memory>

#include "cli/settings.h"
#include "engine/library.h"

// Performs the run for scanned settings (the library name is set) and returns the exit status,
// which is 1 on every path. The library it opened, if any, is left in library: no change is under
// way in it on return, so the caller may close it or leave it to the end of the process.
int RunInvocation(const Settings& settings, std::unique_ptr<LIBRARY>& library);
