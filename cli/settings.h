// The settings of one pomrel invocation: what the keyword scan fills in and the run reads.
#pragma once

#include <optional>
#include <string>

// The command words; at most one is selected per invocation.
enum class Command {
  kNone,
  kCreate,
  kAdd,
  kAddGroup,
  kAddToGroup,
  kRemoveFromGroup,
  kAddClass,
  kAddToClass,
  kExtract,
  kExtractGroup,
  kExtractClass,
  kList,
  kDelete,
  kCompress,
};

// Each value is unset until a keyword gives it one; unset is distinct from empty. Values keep the
// case in which they were typed.
struct Settings {
  std::optional<std::string> library;
  std::optional<std::string> module;
  std::optional<std::string> group;
  std::optional<std::string> class_name;
  std::optional<std::string> description;
  std::optional<std::string> version;
  std::optional<std::string> file;
  std::optional<std::string> password;
  Command command = Command::kNone;
};

// The text of a value, or null while it is unset (how an unset value reaches the engine).
inline const char* OrNull(const std::optional<std::string>& value) {
  return value ? value->c_str() : nullptr;
}
