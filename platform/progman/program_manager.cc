/*
 * Turns execute transactions into changes of the program menu. Execute checks the format and the
 * terminating zero, has the text parsed and passes each command to CarryOut, which picks the
 * method by name. A conversation must create a group before it can add items, because AddItem
 * takes the group from what CreateGroup stored. A refused command neither stops those behind it
 * nor undoes those before it, but the whole transaction then answers false.
 */
#include "platform/progman/program_manager.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/dde/dde.h"
#include "platform/progman/plain_text.h"
#include "platform/progman/progman_commands.h"

namespace fs = std::filesystem;

namespace {

bool IsExecutableFile(const fs::path& path) {
  std::error_code code;
  // The regular file test is needed because folders usually have execute rights too. With an error
  // code given, a missing path yields false instead of an exception.
  return fs::is_regular_file(path, code) && access(path.c_str(), X_OK) == 0;
}

// The file of folder whose name is name without regard to case; an exact match comes first,
// otherwise the first in name order.
std::optional<fs::path> FindWithoutCase(const fs::path& folder, const std::string& name) {
  if (fs::path exact = folder / name; IsExecutableFile(exact)) return exact;
  std::vector<fs::path> matches;
  std::error_code code;
  // A folder that cannot be read gives an empty loop, and so no match.
  for (const auto& entry : fs::directory_iterator(folder, code)) {
    std::string candidate = entry.path().filename().string();
    if (strcasecmp(candidate.c_str(), name.c_str()) == 0 && IsExecutableFile(entry.path())) {
      matches.push_back(entry.path());
    }
  }
  if (matches.empty()) return std::nullopt;
  // Folders are read in no fixed order, so taking the smallest makes the choice repeatable: of
  // Setup and SETUP, SETUP wins, as 'E' sorts before 'e'.
  return *std::min_element(matches.begin(), matches.end());
}

// The program file a command line names, or nullopt with the reason in *error.
std::optional<fs::path> FindProgram(const std::string& command_line, std::string* error) {
  std::string path = Unquoted(command_line);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || path.front() != '/') {
    *error = "the command line is not an absolute path: " + Printable(command_line);
    return std::nullopt;
  }
  fs::path named(path);
  std::string file = named.filename().string();
  std::error_code code;
  // Resolves links and ".." and fails when the folder is missing. Case is ignored for the file
  // name only, not for the folders.
  fs::path folder = fs::canonical(named.parent_path(), code);
  // A path that ends in '/' has an empty file name.
  if (file.empty() || code) {
    *error = "no folder " + Printable(named.parent_path().string());
    return std::nullopt;
  }
  auto program = FindWithoutCase(folder, file);
  if (!program) {
    *error = "no program " + Printable(file) + " in " + Printable(folder.string());
    return std::nullopt;
  }
  // Tests the path that was found, not the one received: resolved links and the search without
  // case may have changed its characters.
  if (!IsPlainText(program->string())) {
    *error = "the program's path is not plain text: " + Printable(program->string());
    return std::nullopt;
  }
  if (program->string().find('%') != std::string::npos) {
    *error =
        "desktops cannot start a program whose path holds '%': " + Printable(program->string());
    return std::nullopt;
  }
  return program;
}

bool CheckName(const std::string& name, const char* what, std::string* error) {
  if (IsMenuName(name)) return true;
  *error = std::string("not a usable ") + what + " name: " + Printable(name);
  return false;
}

}  // namespace

bool ProgramManager::Execute(ConversationId conversation, std::uint32_t format,
                             std::string_view data) {
  if (format != CF_TEXT) {
    log_ << "refused: execute data not in text format" << std::endl;
    return false;
  }
  // The first zero must also be the last byte: "ab\0" passes, while "a\0b\0" has a zero at 1 and
  // is refused. The empty test comes first because back() needs at least one byte.
  if (data.empty() || data.back() != '\0' || data.find('\0') != data.size() - 1) {
    log_ << "refused: execute data is not one zero-terminated text (" << data.size()
         << " bytes): " << Printable(data) << std::endl;
    return false;
  }
  std::string_view text = data.substr(0, data.size() - 1);
  log_ << "received " << data.size() << " bytes with the terminating zero: " << Printable(text)
       << std::endl;
  std::string error;
  auto commands = ParseProgmanCommands(text, &error);
  if (!commands) {
    log_ << "refused: cannot read the commands (" << error << ")" << std::endl;
    return false;
  }
  bool all_done = true;
  for (const ProgmanCommand& command : *commands) {
    if (CarryOut(conversation, command, &error)) {
      log_ << "carried out: " << Printable(command.text) << std::endl;
    } else {
      log_ << "refused: " << Printable(command.text) << ": " << error << std::endl;
      all_done = false;
    }
  }
  return all_done;
}

bool ProgramManager::CarryOut(ConversationId conversation, const ProgmanCommand& command,
                              std::string* error) {
  if (strcasecmp(command.name.c_str(), "CreateGroup") == 0) {
    return CreateGroup(conversation, command.arguments, error);
  }
  if (strcasecmp(command.name.c_str(), "AddItem") == 0) {
    return AddItem(conversation, command.arguments, error);
  }
  *error = "unknown command";
  return false;
}

bool ProgramManager::CreateGroup(ConversationId conversation, const std::string& arguments,
                                 std::string* error) {
  std::string group = Unquoted(arguments);
  // The name is checked first, so an unusable one never reaches the file system.
  if (!CheckName(group, "group", error) || !menu_.CreateGroup(group, error)) return false;
  // Stored only after the menu was written; when CreateGroup fails, the conversation keeps its
  // earlier group, if it had one.
  current_group_[conversation] = group;
  return true;
}

bool ProgramManager::AddItem(ConversationId conversation, const std::string& arguments,
                             std::string* error) {
  // "/a,b/x,Game" splits into "/a,b/x" and "Game". Folders may therefore hold commas but item
  // names may not, even within quotes.
  std::size_t comma = arguments.rfind(',');
  if (comma == std::string::npos) {
    *error = "AddItem needs a command line and a name";
    return false;
  }
  std::string name = Unquoted(arguments.substr(comma + 1));
  auto group = current_group_.find(conversation);
  if (group == current_group_.end()) {
    *error = "no group has been created in this conversation";
    return false;
  }
  if (!CheckName(name, "item", error)) return false;
  auto program = FindProgram(arguments.substr(0, comma), error);
  // Without a program nothing is written, and error holds the reason from FindProgram.
  return program && menu_.AddItem(group->second, name, *program, error);
}
