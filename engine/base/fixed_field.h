// Copy into a fixed text field of n bytes followed by one spare byte.
#pragma once

#include <cstddef>

// Fills field[0..n) with blanks, copies at most n characters of text over it, pads what is left of
// the n bytes with NUL and stores NUL in field[n]. field must hold n + 1 bytes. A null text gives
// n NUL bytes.
void FixedFieldCopy(std::size_t n, char* field, const char* text);

// Folds a to z to A to Z in place; every other byte is kept. Null is ignored.
void FoldToUpper(char* text);

// The part of path after its last '\' or '/' (all of it when there is none).
const char* LastPathComponent(const char* path);
