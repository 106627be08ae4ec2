// Runs another program, as export-git runs git, without a shell between.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Runs argv (argv[0] looked up on PATH) with its standard output sent to our standard error, so
// that only our results reach standard output, and with no GIT_* variable in its environment, so
// that nothing the caller's environment says can point git at another repository. feed, when
// given, writes the program's standard input through the stream it is handed and returns false to
// give up; the stream is closed afterwards. The program's exit status, or -1 when it could not be
// started, was ended by a signal, or feed gave up; then why (when given) says which.
int RunExternal(const std::vector<std::string>& argv,
               const std::function<bool(std::FILE*)>& feed = nullptr, std::string* why = nullptr);
