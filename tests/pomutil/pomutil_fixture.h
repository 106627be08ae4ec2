// A temporary folder in which tests make libraries with the engine and run the real pomutil (and
// diff and git) on them as subprocesses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pomrel_folder.h"

// One version as it was stored: its bytes, and where its record stands in the file.
struct StoredVersion {
  std::string member;
  int number = 0;
  std::string bytes;
  std::int64_t offset = 0;
  std::int64_t size = 0;  // bytes of the whole record
};

class PomutilFolder : public PomrelFolder {
 public:
  // Runs pomutil in the folder with TZ set to time_zone_ and the variables of environment_ set.
  Transcript Pomutil(const std::vector<std::string>& arguments, const std::string& input = "");
  // Runs a program found in /usr/bin (diff, git, env) in the folder.
  Transcript Tool(const std::string& name, const std::vector<std::string>& arguments);

  // work.lib's contents: HELLO.C in versions 1 and 2, UTIL.C (40 lines), NOTES.TXT (its last
  // line without a line end); groups SOURCES (HELLO.C, UTIL.C) and DOCS (NOTES.TXT); classes
  // RELEASE1 (HELLO.C 1, UTIL.C 1) and BOTH (HELLO.C 1 and 2). The versions in the order added.
  std::vector<StoredVersion> MakeWorkLibrary(const std::string& name,
                                             const char* password = nullptr);
  // Adds content as the next version of the member named file; returns what was stored.
  StoredVersion AddVersion(const std::string& library, const std::string& file,
                           const std::string& content);

  // Overwrites bytes of a file in the folder at offset.
  void Patch(const std::string& name, std::int64_t offset, const std::string& bytes);

  std::vector<std::pair<std::string, std::string>> environment_;
};

// Lines of text, without the line ends.
std::vector<std::string> LinesOf(const std::string& text);
