// pomrel: the command-line librarian. One library command per run, given as -KEYWORD=value
// arguments; the tool ends with exit status 1 on every path.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/front_end_hooks.h"
#include "cli/keywords.h"
#include "cli/run.h"

namespace {

// The engine's fatal-message routine: the engine's own text is not shown.
void WriteFatalError(const char* /*text*/) {
  std::fflush(stdout);
  std::fputs("Fatal Error\n", stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Line by line, so that output and error lines keep their order in one file or pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  InstallFrontEnd(CommandLineHooks(WriteFatalError));
  if (argc < 2) {
    PrintUsage();
    return 1;
  }
  PrintBanner();
  ScanResult scanned = ScanArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (const Settings* settings = std::get_if<Settings>(&scanned)) return RunInvocation(*settings);
  ReportScanFailure(scanned);
  return 1;
}
