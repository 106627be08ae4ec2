// Writing values of freedesktop files: Desktop Entry string values and Exec command lines, and
// the text of menu files (XML).
#pragma once

#include <string>
#include <string_view>

// A string value for a Desktop Entry key: backslashes doubled, and leading blanks written as \s,
// since readers drop the blanks that follow '='. Callers pass plain text
// (plain_text.h); names and paths that are not are refused before they get here.
std::string DesktopEntryValue(std::string_view text);

// The value of an Exec key that starts program with no arguments: the path as one quoted
// argument (with '"', '`', '$' and '\' escaped inside the quotes), then escaped as a string value.
// The path holds no '%': desktops read a doubled '%' inside quotes differently, so progman
// refuses such paths before they get here.
std::string DesktopExecValue(std::string_view program);

// Text for XML character data and attribute values.
std::string XmlText(std::string_view text);
