// A unified diff with three lines of context, written as `diff -u` writes it: "---" and "+++"
// lines with the two labels, "@@ -l,n +l,n @@" hunk headers (",n" left out when n is 1, and a
// range of no lines numbered by the line before it), deleted lines before added ones in each
// change, and "\ No newline at end of file" behind a last line without a line end. Texts holding
// a NUL byte are binary: they are reported as "Binary files A and B differ", as diff reports them.
//
// The edit script comes from dtl (Wu's O(NP) algorithm); dtl's own unified printer does not keep
// diff's hunk rules, so the hunks are laid out here.
#pragma once

#include <string>

// Appends the diff of old_text and new_text to out; true when they differ (out unchanged when
// they are equal).
bool UnifiedDiff(const std::string& old_label, const std::string& old_text,
                 const std::string& new_label, const std::string& new_text, std::string* out);
