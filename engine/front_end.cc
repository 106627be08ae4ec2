/*
 * Keeps one process-wide front-end kind and message routine; InstallFrontEnd() replaces both and
 * the fatal path reads them. EndWithFatalError() shows the text first, so the message is out
 * before the memory line and the flush of all open streams.
 */
#include "front_end.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void WriteToStandardError(const char* text) { std::fprintf(stderr, "%s\n", text); }

FrontEndKind installed_kind = FrontEndKind::kWindows;
FatalMessageRoutine installed_routine = WriteToStandardError;

// The memory the system can still hand out, for the diagnostic after a fatal error.
unsigned long AvailableMemory() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  // sysconf() answers -1 for a value it cannot tell; unchecked, that would become a huge unsigned
  // product.
  if (pages < 0 || page_size < 0) return 0;
  return static_cast<unsigned long>(pages) * static_cast<unsigned long>(page_size);
}

}  // namespace

void InstallFrontEnd(FrontEndKind kind, FatalMessageRoutine routine) {
  installed_kind = kind;
  // With a null routine replaced here, ShowFatalMessage() can call without a test.
  installed_routine = routine ? routine : WriteToStandardError;
}

FrontEndKind InstalledFrontEnd() { return installed_kind; }

void ShowFatalMessage(const char* text) { installed_routine(text); }

void EndWithFatalError(const char* text, bool report_free_memory) {
  ShowFatalMessage(text);
  if (report_free_memory && installed_kind == FrontEndKind::kCommandLine) {
    std::printf(" Memory at end   %lu bytes \n", AvailableMemory());
  }
  std::fflush(nullptr);
  std::exit(1);
}
