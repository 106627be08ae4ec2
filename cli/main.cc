// pomrel: the command-line librarian. One library command per run, given as -KEYWORD=value
// arguments; the tool ends with exit status 1 on every path.
#include <cstdio>
#include <memory>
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

// Ends the run at once: the system takes the library's memory, its file and its lock back with
// the process, which costs far less than giving a large library back entry by entry. Under
// AddressSanitizer the library is closed first, so that its leak check sees what remains.
void LeaveToProcessEnd(std::unique_ptr<LIBRARY> library) {
#if defined(__SANITIZE_ADDRESS__)
  library.reset();
#else
  static_cast<void>(library.release());
#endif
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
  if (const Settings* settings = std::get_if<Settings>(&scanned)) {
    std::unique_ptr<LIBRARY> library;
    int status = RunInvocation(*settings, library);
    LeaveToProcessEnd(std::move(library));
    return status;
  }
  ReportScanFailure(scanned);
  return 1;
}
