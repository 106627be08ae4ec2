// The twelve library commands of pomrel, each with its progress line, its checks and prompts, the
// engine operation and the messages after it.
#pragma once

#include <optional>

#include "cli/settings.h"
#include "engine/library.h"

// Runs settings.command (not CREATE) on the open library. Returns the engine operation's status,
// 0 when no operation was called, or nothing when the tool is to end at once (a required value is
// missing, a question was answered no, or the command would overwrite the library).
std::optional<s32> RunCommand(const Settings& settings, LIBRARY& library);

// True for the commands that write to the library itself.
bool ChangesTheLibrary(Command command);
