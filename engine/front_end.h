// The one way the engine reaches a front end: the fatal-message routine, plus which kind of front
// end is linked (the command-line build and the desktop build differ in a few diagnostics).
//
// Each program calls InstallFrontEnd() once at start, before any other engine call. Without it the
// engine behaves as the desktop build and fatal messages go to standard error.
#pragma once

enum class FrontEndKind { kCommandLine, kWindows };

using FatalMessageRoutine = void (*)(const char* text);

void InstallFrontEnd(FrontEndKind kind, FatalMessageRoutine routine);
FrontEndKind InstalledFrontEnd();

// Hands text to the front end's fatal-message routine; the caller decides what follows.
void ShowFatalMessage(const char* text);

// Hands text to the fatal-message routine, prints the free-memory line when asked and the build is
// the command-line one, and ends the process with exit status 1. Never returns.
[[noreturn]] void EndWithFatalError(const char* text, bool report_free_memory);
