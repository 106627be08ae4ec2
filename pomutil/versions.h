// `pomutil cat` and `pomutil diff`: a version's bytes, and unified diffs between versions or
// between a version and a file on disk. Every version read is checked against its checksum.
#pragma once

#include <optional>
#include <string>

#include "engine/library.h"
#include "pomutil/open_library.h"

// Reads the version's bytes into data. False (after a message naming the file) when they cannot
// be read or do not match their checksum; data then holds whatever was read.
bool ReadVersionBytes(LIBRARY& library, const std::string& path, const LIBFILE& version,
                      std::string* data);

struct CatOptions {
  std::string library, member;
  s32 version = 0;  // 0: the newest
};
int CatCommand(const CatOptions& options, const PasswordOption& password);

struct DiffOptions {
  std::string library, member;
  s32 version = 0;                  // 0: the newest
  std::optional<s32> to;            // another version
  std::optional<std::string> file;  // a file on disk
};
// Without --to or --file, the version is compared with the member's version before it.
int DiffCommand(const DiffOptions& options, const PasswordOption& password);
