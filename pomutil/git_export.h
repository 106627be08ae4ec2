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
// Paths: a member is stored under its name, a "/" in it replaced by "_"; a name Git gives a meaning
// to (.git, .gitmodules, .gitattributes, .gitignore, .mailmap in any letter case, with trailing
// dots or blanks, or as the short names GIT~1 and GITMOD~1) gets a leading "_", and a path taken
// already a suffix "_2", "_3"... A library of more than 1,000 members has them in folders of about
// the square root of their number, in name order, each folder named "FIRST-LAST" after its first
// and last member: Git writes a commit's whole tree anew, so a flat tree would make the export
// quadratic in the number of members.
//
// Dates carry the offset of the local time zone, so that Git shows the times the library shows.
// Git runs with no GIT_* variable set and the repository named explicitly; nothing outside DIR is
// touched. On a terminal, progress is shown on standard error.
//
// Class names that Git cannot take as tags have the offending characters replaced by "_".
#pragma once

#include <string>

#include "pomutil/open_library.h"

int ExportGitCommand(const std::string& path, const std::string& directory,
                     const PasswordOption& password);
