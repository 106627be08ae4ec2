// The text limits of pomwin's entry fields. A limit counts the terminator of the stored field, so
// a field of limit N takes at most N - 1 characters.
#pragma once

constexpr int kDescriptionLimit = 28;     // a version's or the library's description
constexpr int kSetDescriptionLimit = 36;  // a group's or class's description
constexpr int kPasswordLimit = 13;        // a password

// How much of the stored "DATE" value the program keeps as the library's password.
constexpr int kPasswordTextMax = 14;
