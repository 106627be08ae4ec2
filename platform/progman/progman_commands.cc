/*
 * Cuts an execute text into commands from left to right, without knowing which names exist. It is
 * all or nothing: a mistake in a later command also discards those already read. Unquoted is
 * separate, for callers to use on the pieces.
 */
#include "platform/progman/progman_commands.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// Position of the ")]" that ends the command whose arguments start at from, or npos.
std::size_t EndOfCommand(std::string_view text, std::size_t from) {
  for (std::size_t end = text.find(")]", from); end != std::string_view::npos;
       end = text.find(")]", end + 1)) {
    // In "[AddItem(/a(b)]c/x,N)]" the first ")]" is followed by 'c', so the search goes on to the
    // last one.
    std::size_t next = SkipBlanks(text, end + 2);
    if (next == text.size() || text[next] == '[') return end;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::vector<ProgmanCommand>> ParseProgmanCommands(std::string_view text,
                                                                std::string* error) {
  std::vector<ProgmanCommand> commands;
  std::size_t at = SkipBlanks(text, 0);
  if (at == text.size()) {
    *error = "no command";
    return std::nullopt;
  }
  while (at < text.size()) {
    if (text[at] != '[') {
      *error = "a command must start with '['";
      return std::nullopt;
    }
    std::size_t name_end = at + 1;
    while (name_end < text.size() && IsLetter(text[name_end])) ++name_end;
    if (name_end == at + 1 || name_end == text.size() || text[name_end] != '(') {
      *error = "a command needs a name and '('";
      return std::nullopt;
    }
    std::size_t end = EndOfCommand(text, name_end + 1);
    if (end == std::string_view::npos) {
      *error = "a command must end with \")]\"";
      return std::nullopt;
    }
    // For "[CreateGroup(Games)]" at is 0, name_end 12 and end 18: the arguments are 5 characters
    // from 13, the whole text 20.
    commands.push_back({std::string(text.substr(at + 1, name_end - at - 1)),
                        std::string(text.substr(name_end + 1, end - name_end - 1)),
                        std::string(text.substr(at, end + 2 - at))});
    // EndOfCommand has made sure that this is the next '[' or the end of the text.
    at = SkipBlanks(text, end + 2);
  }
  return commands;
}

std::string Unquoted(std::string_view text) {
  // The size test keeps a lone quote, which is both front and back, as it is.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return std::string(text);
}
