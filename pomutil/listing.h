// What a library holds, gathered once through LIBRARY's lookups, for `ls`, its JSON form and the
// Git export. Only active entries are listed; everything stands in file order (the order in which
// it was added).
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "engine/library.h"

struct VersionInfo {
  std::string member;
  s32 number = 0;
  s32 length = 0;
  u16 file_time = 0;
  u16 file_date = 0;
  s32 added_time = 0;
  std::string description;
  std::vector<std::string> classes;  // names of the classes that hold it
  const LIBFILE* entry = nullptr;
};

struct MemberInfo {
  std::string name;
  s32 last_version = 0;
  std::vector<std::string> groups;
  std::vector<const VersionInfo*> versions;  // into Listing::versions
};

struct SetInfo {
  std::string name;
  std::string description;
  s32 number = 0;
  std::vector<std::string> members;                   // groups
  std::vector<std::pair<std::string, s32>> versions;  // classes: member and version number
};

struct Listing {
  std::string name;         // the library name stored behind the header
  std::string description;  // trailing blanks removed
  bool has_password = false;
  LibraryHeader header;
  std::vector<VersionInfo> versions;  // every active version in file order
  std::vector<MemberInfo> members;
  std::vector<SetInfo> groups;
  std::vector<SetInfo> classes;
};

Listing ListLibrary(LIBRARY& library);

// "2026-12-23T10:04:00Z" for a calendar time.
std::string UtcText(std::time_t when);
// "2026-12-23T10:04:00" for a DOS stamp (local time, as the file system gave it), or "" when the
// stamp names no day.
std::string DosStampText(u16 time, u16 date);

// `pomutil ls`: the listing on standard output, as text or as one JSON document.
int ListCommand(const std::string& path, bool json, const struct PasswordOption& password);
