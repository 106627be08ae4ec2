// `pomutil export-git LIB DIR`: the library's history as a new Git repository in DIR, written by
// `git fast-import` (so that Git itself lays out every object) and checked out afterwards.
//
// - Branch main: one commit per active version, in the order the versions were added. Its tree
//   holds, under each member's name, the newest version of every member added so far. The
//   author date is the version's file time, the committer date its added time, the message its
//   description, then a line "MEMBER version N".
// - Each class: a tag named after the class on a commit of its own (no parent) whose tree holds
//   exactly the class's versions, its message the class's description. A member with more than
//   one version in a class is stored once per version, as MEMBER~N.
// - Groups: the file .groups at the top of the tree (from the first commit on), in Git's
//   configuration format: a section [group "NAME"] per group with number, description and one
//   member line per member. Member names are upper case, so no member can be called .groups.
//
// Names that Git cannot take as they are have the offending characters replaced by "_".
#pragma once

#include <string>

#include "pomutil/open_library.h"

int ExportGitCommand(const std::string& path, const std::string& directory,
                     const PasswordOption& password);
