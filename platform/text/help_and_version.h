// --help and --version for the desktop programs and their helpers: answered on standard output
// with status 0 before any window opens or any server starts, as command-line users expect.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>

struct ProgramText {
  const char* name;     // "pomwin"
  const char* version;  // "1.2"
  const char* usage;    // the --help text, line ends included
};

// The status to end with when an argument is --help or --version; nothing otherwise.
inline std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const ProgramText& program) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(program.usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", program.name, program.version);
      return 0;
    }
  }
  return std::nullopt;
}
