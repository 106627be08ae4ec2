// Fuzz target: progman's reading of an execute transaction's text, which any program on the
// desktop can send. The input is the text.
//
// What must hold, whatever the text: no crash or overrun; a text that is refused has a reason;
// a text that is read is nothing but its commands, in order, with blanks between and around
// them, each command "[" name "(" arguments ")]" with a name of letters; reading the commands'
// own texts again gives the same commands. Unquoted removes one pair of quotes or nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/progman/progman_commands.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

void RequireWellFormed(const ProgmanCommand& command) {
  Require(!command.name.empty());
  for (char c : command.name) Require(IsLetter(c));
  Require(command.text == "[" + command.name + "(" + command.arguments + ")]");
}

bool SameCommands(const std::vector<ProgmanCommand>& a, const std::vector<ProgmanCommand>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].arguments != b[i].arguments || a[i].text != b[i].text)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto commands = ParseProgmanCommands(text, &error);
  if (!commands) {
    Require(!error.empty());
  } else {
    Require(!commands->empty());
    std::size_t at = 0;
    std::string joined;
    for (const ProgmanCommand& command : *commands) {
      RequireWellFormed(command);
      at = SkipBlanks(text, at);
      Require(text.substr(at, command.text.size()) == command.text);
      at += command.text.size();
      joined += command.text;
    }
    Require(SkipBlanks(text, at) == text.size());
    std::string again_error;
    auto again = ParseProgmanCommands(joined, &again_error);
    Require(again && SameCommands(*again, *commands));
  }
  const std::string unquoted = Unquoted(text);
  Require(unquoted == text || "\"" + unquoted + "\"" == text);
  return 0;
}
