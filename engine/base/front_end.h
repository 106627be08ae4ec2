// The one way the engine reaches a front end: each program installs, once at start and before any
// other engine call, the hooks for the few things it does its own way. Without InstallFrontEnd()
// the engine uses the defaults below.
#pragma once

using FatalMessageRoutine = void (*)(const char* text);
using PathRoutine = void (*)(const char* path);

struct FrontEndHooks {
  // Shows a fatal message; the caller decides what follows. Default: the text and a line feed on
  // standard error.
  FatalMessageRoutine show_fatal_message = nullptr;
  // Told of each file the engine's file wrapper cannot open; the program goes on. Default: nothing.
  PathRoutine file_not_opened = nullptr;
  // Ends the program when the LIBRARY constructor cannot open its file for reading; it must not
  // return. Default: "Could not open PATH " on standard error, then exit status 1.
  PathRoutine library_not_opened = nullptr;
  // Whether EndWithFatalError() prints the free-memory line when its caller asks for it.
  bool report_free_memory = false;
  // Whether a list element destroyed while it still holds its object ends the program (exit
  // status 1, no message).
  bool end_on_orphaned_element = false;
};

void InstallFrontEnd(const FrontEndHooks& hooks);
const FrontEndHooks& InstalledHooks();

// Hands text to the front end's fatal-message routine; the caller decides what follows.
void ShowFatalMessage(const char* text);

// Hands text to the fatal-message routine, prints the free-memory line when asked and the front
// end reports free memory, and ends the process with exit status 1. Never returns.
[[noreturn]] void EndWithFatalError(const char* text, bool report_free_memory);

// Tells the front end that the file wrapper could not open path.
void ReportFileNotOpened(const char* path);
// Ends the program through the front end's hook for a library file that cannot be read.
[[noreturn]] void EndOnLibraryNotOpened(const char* path);
