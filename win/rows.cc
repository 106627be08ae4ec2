/*
 * Turns library entries into the text rows of list boxes, and reads the member, version or set
 * name back out of a row by its columns. MemberRow and SetRow fix the layout that the Row readers
 * rely on, so both sides must change together. The Fill functions walk the active entries of the
 * open library, choose by group or class, and add the matching rows; without a library they add
 * none. The group and class fills clear the list first, while the member, module and candidate
 * fills append to what is there.
 */
#include "win/rows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/window/controls.h"
#include "win/app.h"

namespace {

constexpr int kMaxRowWidth = 80;

const char* AfterLastBackslash(const char* name) {
  const char* slash = std::strrchr(name, '\\');
  return slash != nullptr ? slash + 1 : name;
}

// Pads to three places, so 7 becomes two blanks and a 7; FindVersion uses this text as its search
// key.
std::string VersionText(s32 version) {
  char text[16];
  std::snprintf(text, sizeof text, "%3u", static_cast<unsigned>(version));
  return text;
}

// The version of member with that number, when it is stored and active.
LIBFILE* FindVersion(LIBRARY& library, const char* member, s32 version) {
  std::string_view name = std::string_view(member).substr(0, kVersionNameField);
  LIBFILE* found = nullptr;
  return library.Find(name, VersionText(version).c_str(), kTypeFile, &found) == Result::kOk
             ? found
             : nullptr;
}

void FillSetRows(quorinApp& app, TListBox& list, int row_width, s16 type) {
  list.ClearList();
  if (!app.library) return;
  app.library->ForEachActive(type, [&](LIBENTRY* entry) {
    auto* set = static_cast<LIBSET*>(entry);
    // A name that would fill the whole row is left out, not cut: with row_width 40, a name of 40
    // characters gets no row.
    if (static_cast<int>(std::strlen(set->name)) >= row_width) return;
    list.AddString(SetRow(set->name, set->description, row_width));
  });
}

}  // namespace

std::string MemberRow(const char* stored_name, s32 version, s32 length, const char* description,
                      int row_width) {
  // The fields stand at their fixed columns. A number wider than its column makes room: the rest
  // of the row moves right by as much, and the row is as much longer, so no number is cut and no
  // two fields run together (a size of seven digits or more gets a blank before it).
  char number[32];
  const char* name = AfterLastBackslash(stored_name);
  std::string row(name, std::min<std::size_t>(std::strlen(name), kMemberNameColumns));
  row.resize(kMemberNameColumns, ' ');
  std::snprintf(number, sizeof number, "%3u", static_cast<unsigned>(version));
  row += number;
  // Counts the characters beyond the fixed columns. The format yields at least three, so
  // kVersionColumns must not exceed 3, or this unsigned subtraction would wrap.
  std::size_t room = std::strlen(number) - kVersionColumns;
  std::snprintf(number, sizeof number, "%7lu",
                static_cast<unsigned long>(static_cast<std::uint32_t>(length)));
  if (number[0] != ' ') {
    row += ' ';
    ++room;
  }
  row += number;
  room += std::strlen(number) - kSizeColumns;
  row += ' ';
  row += description;
  // The cap applies to the nominal width; the room taken by wide numbers comes on top, so the
  // description does not pay for it.
  std::size_t width = static_cast<std::size_t>(std::min(row_width, kMaxRowWidth)) + room;
  if (row.size() > width) row.resize(width);
  return row;
}

std::string VersionRow(const LIBFILE& version, int row_width) {
  return MemberRow(version.Name(), version.Version(), version.Length(), version.Description(),
                   row_width);
}

std::string SetRow(const char* name, const char* description, int row_width) {
  // Unlike a member row, a set row is padded with blanks up to row_width.
  std::string row = name;
  while (row.size() < kSetNameColumns) row += ' ';
  row += ' ';
  row += description;
  while (static_cast<int>(row.size()) < row_width) row += ' ';
  return row;
}

// The test matters because substr throws when the start lies beyond the end; a short row gives an
// empty field.
std::string RowField(const std::string& row, std::size_t from, std::size_t length) {
  return from < row.size() ? row.substr(from, length) : std::string();
}

std::string RowMember(const std::string& row) { return TrimTrailingBlanks(RowMemberField(row)); }
std::string RowVersion(const std::string& row) { return TrimTrailingBlanks(RowVersionField(row)); }
std::string RowSetName(const std::string& row) {
  return TrimTrailingBlanks(RowField(row, 0, kSetNameColumns));
}
std::string RowMemberField(const std::string& row) { return RowField(row, 0, kMemberNameColumns); }
std::string RowVersionField(const std::string& row) {
  // A version wider than its columns made room for its digits.
  std::size_t length = kVersionColumns;
  // Stops at the blank that MemberRow ensures before the size. Without that blank, the size's
  // digits would be read as part of the version.
  while (kMemberNameColumns + length < row.size() &&
         std::isdigit(static_cast<unsigned char>(row[kMemberNameColumns + length])) != 0) {
    ++length;
  }
  return RowField(row, kMemberNameColumns, length);
}
std::string VersionInWords(const std::string& member, const std::string& version_text) {
  return TrimTrailingBlanks(member) + " version " +
         std::to_string(VersionNumberOf(version_text.c_str()));
}

void FillMemberRows(quorinApp& app, TListBox& list, int row_width, s32 group_number,
                    s32 class_number) {
  if (!app.library) return;
  LIBRARY& library = *app.library;
  library.ForEachActive(kTypeFile, [&](LIBENTRY* entry) {
    auto* version = static_cast<LIBFILE*>(entry);
    if (version->Name()[0] == '\0') return;
    // With both numbers 0 every named version is listed; with both given, matching either one is
    // enough.
    bool taken = group_number == 0 && class_number == 0;
    if (!taken && group_number != 0) {
      LIBMODULE* module = nullptr;
      // Group membership is kept on the module record, so it is looked up by name first; class
      // membership is asked of the version itself.
      taken = library.Find(std::string_view(version->Name()), nullptr, kTypeModule, &module) ==
                  Result::kOk &&
              module->InGroup(group_number);
    }
    if (!taken && class_number != 0) taken = version->InClass(class_number);
    if (taken) list.AddString(VersionRow(*version, row_width));
  });
}

void FillModuleRows(quorinApp& app, TListBox& list, int row_width, s32 group_number, bool invert) {
  if (!app.library) return;
  LIBRARY& library = *app.library;
  library.ForEachActive(kTypeModule, [&](LIBENTRY* entry) {
    auto* module = static_cast<LIBMODULE*>(entry);
    if (module->Name()[0] == '\0') return;
    // With a group given, invert false lists its members and true lists the others. For group 0
    // invert has no effect.
    bool selected = group_number == 0 || module->InGroup(group_number) != invert;
    if (!selected) return;
    // Goes from the newest number down and skips versions that are not active.
    for (s32 number = module->last_version; number >= 1; --number) {
      if (LIBFILE* version = FindVersion(library, module->Name(), number)) {
        list.AddString(VersionRow(*version, row_width));
        // Leaves the callback for this module, so a module gets one row at most, that of its
        // highest active version.
        return;
      }
    }
  });
}

// Lists all active versions of each module outside the class, where FillModuleRows stops at the
// first.
void FillClassCandidateRows(quorinApp& app, TListBox& list, int row_width, s32 class_number) {
  if (!app.library) return;
  LIBRARY& library = *app.library;
  library.ForEachActive(kTypeModule, [&](LIBENTRY* entry) {
    auto* module = static_cast<LIBMODULE*>(entry);
    if (class_number != 0 && module->InClass(class_number)) return;
    for (s32 number = module->last_version; number >= 1; --number) {
      if (LIBFILE* version = FindVersion(library, module->Name(), number)) {
        list.AddString(VersionRow(*version, row_width));
      }
    }
  });
}

void FillGroupRows(quorinApp& app, TListBox& list, int row_width) {
  FillSetRows(app, list, row_width, kTypeGroup);
}
void FillClassRows(quorinApp& app, TListBox& list, int row_width) {
  FillSetRows(app, list, row_width, kTypeClass);
}

std::string CreationStamp(s32 calendar_time) {
  std::time_t time = calendar_time;
  std::tm local{};
  localtime_r(&time, &local);
  char stamp[32];
  // Hour and minute, then month, day and two-digit year. tm_mon counts from 0 and tm_year from
  // 1900, so month 2, day 5, year 101 gives 03/05/01.
  std::snprintf(stamp, sizeof stamp, "%2.2i:%2.2i %2.2i/%2.2i/%2.2i", local.tm_hour, local.tm_min,
                local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
  return stamp;
}
