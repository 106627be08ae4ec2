// Reading the text of a Program Manager execute transaction: a sequence of commands
// "[Name(arguments)]", one behind the other, blanks allowed between them. A command ends at the
// first ")]" that is followed by the next "[" or by the end of the text, so arguments may hold
// brackets and parentheses (as directory names do). The arguments stay one raw text; each command
// splits them as it needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProgmanCommand {
  std::string name;       // as written, e.g. "CreateGroup"
  std::string arguments;  // everything between the parentheses
  std::string text;       // the whole command as received, for the log
};

// The commands of text; nullopt, with the reason in *error, when text is not such a sequence.
std::optional<std::vector<ProgmanCommand>> ParseProgmanCommands(std::string_view text,
                                                                std::string* error);

// Removes one pair of double quotes around the whole of text, if it has them.
std::string Unquoted(std::string_view text);
