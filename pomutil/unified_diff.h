// A unified diff with three lines of context, written as `diff -u` writes it: "---" and "+++"
// lines with the two labels, "@@ -l,n +l,n @@" hunk headers (",n" left out when n is 1, and a
// range of no lines numbered by the line before it), deleted lines before added ones in each
// change, and "\ No newline at end of file" behind a last line without a line end. Texts holding
// a NUL byte are binary: they are reported as "Binary files A and B differ", as diff reports them.
//
// The edit script is Myers' O(ND) difference in linear space, on lines numbered so that they
// compare as integers, after the lines that the other text does not hold at all are set aside as
// changed; a search that grows too costly splits where it got furthest, as GNU diff does. Runs of
// changes slide down past repeated lines. Time and memory grow with the texts, not their product.
#pragma once

#include <string>

// Appends the diff of old_text and new_text to out; true when they differ (out unchanged when
// they are equal).
bool UnifiedDiff(const std::string& old_label, const std::string& old_text,
                 const std::string& new_label, const std::string& new_text, std::string* out);
