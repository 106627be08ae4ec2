// The console services of the old DOS platform that the command-line tool uses.
#pragma once

namespace dos {

// Reads one key without echoing it. When standard input is a terminal, the terminal is switched to
// non-canonical, no-echo mode for the one key and put back afterwards; otherwise one byte of
// standard input is read. Returns the key's byte (0 to 255), or -1 at the end of input.
int ReadKeyNoEcho();

}  // namespace dos
