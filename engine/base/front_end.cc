/*
 * Keeps one process-wide copy of the front end's hooks and sends the engine's fatal and
 * open-failure events through it. A null message or library hook falls back to a default routine
 * here, while a null file_not_opened does nothing. The functions that end the process call the
 * hook first and then exit with status 1 themselves, so a hook that returns cannot keep the
 * program running.
 */
#include "engine/base/front_end.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void WriteToStandardError(const char* text) { std::fprintf(stderr, "%s\n", text); }

void ExitAfterCouldNotOpen(const char* path) {
  std::fprintf(stderr, "Could not open %s \n", path);
  std::exit(1);
}

FrontEndHooks installed_hooks;

// The memory the system can still hand out, for the diagnostic after a fatal error.
unsigned long AvailableMemory() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 when it has no value; cast to unsigned, that would become a huge number, so
  // it counts as 0 bytes.
  if (pages < 0 || page_size < 0) return 0;
  return static_cast<unsigned long>(pages) * static_cast<unsigned long>(page_size);
}

}  // namespace

void InstallFrontEnd(const FrontEndHooks& hooks) { installed_hooks = hooks; }

const FrontEndHooks& InstalledHooks() { return installed_hooks; }

void ShowFatalMessage(const char* text) {
  FatalMessageRoutine routine = installed_hooks.show_fatal_message;
  (routine ? routine : WriteToStandardError)(text);
}

void EndWithFatalError(const char* text, bool report_free_memory) {
  ShowFatalMessage(text);
  if (report_free_memory && installed_hooks.report_free_memory) {
    std::printf(" Memory at end   %lu bytes \n", AvailableMemory());
  }
  std::fflush(nullptr);
  std::exit(1);
}

void ReportFileNotOpened(const char* path) {
  if (installed_hooks.file_not_opened != nullptr) installed_hooks.file_not_opened(path);
}

void EndOnLibraryNotOpened(const char* path) {
  PathRoutine routine = installed_hooks.library_not_opened;
  (routine ? routine : ExitAfterCouldNotOpen)(path);
  std::exit(1);  // a hook that returns still ends the program
}
