// Fuzz target: the keyword scan of pomrel. The input is an argument list, one argument per line.
//
// What must hold, whatever the arguments: no crash or overrun; the same list scans the same way
// twice; a successful scan names a library; every value it sets was typed, either after the first
// '=' of an argument or as a whole argument; an unknown keyword is reported as typed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/keywords.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> ArgumentsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

bool WasTyped(const std::optional<std::string>& value, const std::vector<std::string>& arguments) {
  if (!value) return true;
  return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
    std::size_t divider = argument.find('=');
    return argument == *value ||
           (divider != std::string::npos && argument.substr(divider + 1) == *value);
  });
}

bool SameSettings(const Settings& a, const Settings& b) {
  return a.library == b.library && a.module == b.module && a.group == b.group &&
         a.class_name == b.class_name && a.description == b.description && a.version == b.version &&
         a.file == b.file && a.password == b.password && a.command == b.command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = ArgumentsOf(data, size);
  ScanResult first = ScanArguments(arguments);
  ScanResult again = ScanArguments(arguments);
  Require(first.index() == again.index());
  if (const auto* settings = std::get_if<Settings>(&first)) {
    Require(SameSettings(*settings, std::get<Settings>(again)));
    Require(settings->library.has_value());
    for (const auto* value :
         {&settings->library, &settings->module, &settings->group, &settings->class_name,
          &settings->description, &settings->version, &settings->file, &settings->password}) {
      Require(WasTyped(*value, arguments));
    }
  } else if (const auto* unknown = std::get_if<UnknownKeyword>(&first)) {
    Require(std::find(arguments.begin(), arguments.end(), unknown->argument) != arguments.end());
  }
  return 0;
}
