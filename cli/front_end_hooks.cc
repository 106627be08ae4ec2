/*
 * Fills in a set of engine hooks and returns it by value; nothing is installed here, that is left
 * to the caller.
 */
#include "cli/front_end_hooks.h"

#include <string>

namespace {

void ReportCannotOpen(const char* path) {
  // The joined text is a temporary that dies when this statement ends, so its pointer is good only
  // during the call.
  ShowFatalMessage((std::string("Cannot Open File ") + path).c_str());
}

void EndWithBadFileName(const char* /*path*/) { EndWithFatalError("Bad File Name ", false); }

}  // namespace

FrontEndHooks CommandLineHooks(FatalMessageRoutine show_fatal_message) {
  FrontEndHooks hooks;
  hooks.show_fatal_message = show_fatal_message;
  hooks.file_not_opened = ReportCannotOpen;
  hooks.library_not_opened = EndWithBadFileName;
  hooks.report_free_memory = true;
  hooks.end_on_orphaned_element = true;
  return hooks;
}
