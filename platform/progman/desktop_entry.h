// Writing values of freedesktop files: Desktop Entry string values and Exec command lines, and
// the text of menu files (XML).
#pragma once

#include <string>
#include <string_view>

// True when text can stand in a freedesktop file as it is: valid UTF-8 without control characters.
bool IsPlainText(std::string_view text);

// A string value for a Desktop Entry key: backslashes doubled. Callers pass no control
// characters; names and paths that hold them are refused before they get here.
std::string DesktopEntryValue(std::string_view text);

// The value of an Exec key that starts program with no arguments: the path as one quoted
// argument (with '"', '`', '$' and '\' escaped inside the quotes, '%' doubled), then escaped as a
// string value.
std::string DesktopExecValue(std::string_view program);

// Text for XML character data and attribute values.
std::string XmlText(std::string_view text);
