// `pomutil add`, `join-group` and `extract`: many members in one run of one process.
//
// An add stores every file named as the next version of its member in one change of the library
// (one lock, one journal, one sync): either every file is added (and, with a group, every member
// put in it) or, when one cannot be read, is refused or the library cannot be written, none is
// and the library stays as it was. Names come from the command line and, one a line, from a file
// or standard input. On a terminal the add shows its progress on standard error.
//
// An extract writes the newest version of each member named (or of every member of a group) into
// a folder, under the member's name; it goes on past a member that fails and says so at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pomutil/open_library.h"

struct AddOptions {
  std::string library;
  std::vector<std::string> files;
  std::optional<std::string> names_from;  // a file of names, one a line; "-": standard input
  std::optional<std::string> group;       // made when the library has none of that name
};
int AddCommand(const AddOptions& options, const PasswordOption& password);

// `pomutil join-group`: puts every member named in the group (made when there is none) in one
// change: all of them, or none when one is missing or in as many groups as a member may be.
struct JoinOptions {
  std::string library, group;
  std::vector<std::string> members;
  std::optional<std::string> names_from;
};
int JoinGroupCommand(const JoinOptions& options, const PasswordOption& password);

struct ExtractOptions {
  std::string library;
  std::vector<std::string> members;
  std::optional<std::string> names_from;
  std::optional<std::string> group;  // every member of the group
  std::string into = ".";            // the folder written into
};
int ExtractCommand(const ExtractOptions& options, const PasswordOption& password);
