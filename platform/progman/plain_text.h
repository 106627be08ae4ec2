// Which received text progman writes into freedesktop files as it is, and how it prints any
// text in its log. Plain text is valid UTF-8 (shortest forms, no surrogates, nothing above
// U+10FFFF) of characters that XML 1.0 allows and that are no control characters: no C0 control,
// DEL or C1 control, no bidirectional embedding, override or isolate (U+202A to U+202E, U+2066 to
// U+2069), and neither U+FFFE nor U+FFFF.
#pragma once

#include <string>
#include <string_view>

bool IsPlainText(std::string_view text);

// text for the log: every byte of what is not plain text (control characters, characters XML
// does not allow, bytes that are not UTF-8) as \xNN, a backslash as \\ (so a received "\x0A"
// never reads as an escaped line feed), everything else as it is.
std::string Printable(std::string_view text);
