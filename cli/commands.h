// The twelve library commands of pomrel, each with its progress line, its checks and prompts, the
// engine operation and the messages after it.
#pragma once

#include <optional>

#include "cli/settings.h"
#include "engine/library.h"

// What a command came to: the tool ends at once (a required value is missing, a question was
// answered no, or the command would overwrite the library), or goes on to report result, the
// engine operation's, which is empty when no operation was called.
struct CommandOutcome {
  CommandOutcome(Result called) : result(called) {}
  static CommandOutcome EndAtOnce() { return CommandOutcome(true); }
  static CommandOutcome NoCall() { return CommandOutcome(false); }

  bool end_at_once = false;
  std::optional<Result> result;

 private:
  explicit CommandOutcome(bool end) : end_at_once(end) {}
};

// Runs settings.command (not CREATE) on the open library.
CommandOutcome RunCommand(const Settings& settings, LIBRARY& library);

// True for the commands that write to the library itself.
bool ChangesTheLibrary(Command command);
