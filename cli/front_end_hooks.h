// What pomrel does its own way when the engine meets a fatal error or a file it cannot open: the
// hooks pomrel installs at start. Benchmarks, fuzz targets and tests that stand in for pomrel
// install the same hooks with their own fatal-message routine.
#pragma once

#include "engine/base/front_end.h"

// pomrel's hooks: "Cannot Open File PATH" goes to show_fatal_message for every file the engine
// cannot open (and the command goes on); a library that cannot be read ends the program with
// "Bad File Name "; a fatal error prints the free-memory line; an orphaned list element ends the
// program.
FrontEndHooks CommandLineHooks(FatalMessageRoutine show_fatal_message);
