// The console services of the old DOS platform that the command-line tool uses.
#pragma once

#include <optional>
#include <string>

namespace dos {

// True when standard input is a terminal (a person may be asked).
bool InputIsTerminal();
// True when standard error is a terminal (progress is shown there only then).
bool ErrorIsTerminal();

// Writes prompt on standard error and reads one line from the terminal with echo off, put back
// afterwards (also when a signal ends the process meanwhile); the line end is not part of the
// result. Nothing at the end of input.
std::optional<std::string> ReadSecretLine(const char* prompt);

// Reads one key without echoing it. When standard input is a terminal, the terminal is switched to
// non-canonical, no-echo mode for the one key and put back afterwards, also when a signal that can
// be caught ends the process meanwhile; otherwise one byte of standard input is read. Returns the
// key's byte (0 to 255), or -1 at the end of input.
int ReadKeyNoEcho();

}  // namespace dos
