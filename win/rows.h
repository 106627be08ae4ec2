// List rows: fixed-column texts that the library windows show and the commands read back.
//
// Member row: member name (after its last backslash) in columns 0 to 12, the version as "%3u" at
// column 13, the size as "%7lu" at column 16, a blank and the description from column 24, cut at
// the row width. A number wider than its columns makes room (the rest moves right and the row
// is as much longer), and a size that fills its seven columns gets a blank before it, so no
// number is cut and no two fields run together. Group and class rows:
// the name padded to 12, one blank, the description, blanks up to the row width.
//
// Every fill walks the open library's active entries of one type in the engine's list order and
// adds rows in the list's sorted place; with no library open it adds nothing.
#pragma once

#include <string>

#include "engine/library.h"
#include "platform/text/blanks.h"

class TListBox;
class quorinApp;

// Row widths: the library window; the groups and classes windows; the group and class members
// windows and the lists of dialogs 160 and 180.
constexpr int kLibraryRowWidth = 51;
constexpr int kSetRowWidth = 48;
constexpr int kMembersRowWidth = 52;

// Columns: a member row's name from column 0 and its version text behind it; a group or class
// row's name from column 0.
constexpr std::size_t kMemberNameColumns = 13;
constexpr std::size_t kVersionColumns = 3;
constexpr std::size_t kSizeColumns = 7;
constexpr std::size_t kSetNameColumns = 12;

// How much of the selected row a command reads back besides whole library and class rows: the
// group commands (members, delete, remove from group) read its first 30 columns; remove from class
// reads the name and version of a class members window's row.
constexpr int kGroupCommandsReadWidth = 30;
constexpr int kClassMemberKeyWidth = 17;

std::string MemberRow(const char* stored_name, s32 version, s32 length, const char* description,
                      int row_width);
// The member row of a stored version, as it stands now.
std::string VersionRow(const LIBFILE& version, int row_width);
std::string SetRow(const char* name, const char* description, int row_width);

// Reading a row back: its columns from .. from + length - 1 as they stand (trailing blanks kept);
// TrimTrailingBlanks() of platform/text/blanks.h takes a field's trailing blanks off.
std::string RowField(const std::string& row, std::size_t from, std::size_t length);
// The member name (columns 0 to 12) and version text (13 to 15) of a member row, and the name of a
// group or class row, trimmed.
std::string RowMember(const std::string& row);
std::string RowVersion(const std::string& row);
std::string RowSetName(const std::string& row);
// The same two fields of a member row as they stand (trailing blanks kept).
std::string RowMemberField(const std::string& row);
std::string RowVersionField(const std::string& row);
// A version as messages name it ("FOO.C version 2"), from its member and its row's version text.
std::string VersionInWords(const std::string& member, const std::string& version_text);

// Versions, all (group and class 0) or those whose member is in the group or which are in the
// class.
void FillMemberRows(quorinApp& app, TListBox& list, int row_width, s32 group_number,
                    s32 class_number);
// The newest stored version of each member in the group (invert: of each member not in it).
void FillModuleRows(quorinApp& app, TListBox& list, int row_width, s32 group_number, bool invert);
// Every stored version of each member outside the class.
void FillClassCandidateRows(quorinApp& app, TListBox& list, int row_width, s32 class_number);
// These two empty the list first.
void FillGroupRows(quorinApp& app, TListBox& list, int row_width);
void FillClassRows(quorinApp& app, TListBox& list, int row_width);

// The creation time as "%2.2i:%2.2i %2.2i/%2.2i/%2.2i": hour, minute, month, day and the year in
// two digits (years since 1900, modulo 100: 1995 is 95, 2026 is 26).
std::string CreationStamp(s32 calendar_time);
