// The run around one pomrel command: the library's existence, CREATE with its overwrite question,
// opening, the password rule, the command, the status report and closing.
#pragma once

#include "cli/settings.h"

// Performs the run for scanned settings (the library name is set) and returns the exit status,
// which is 1 on every path. Every path that opened the library has closed it on return.
int RunInvocation(const Settings& settings);
