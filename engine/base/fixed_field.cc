/*
 * Byte-wise text helpers that fill fixed fields, fold ASCII case and split paths.
 */
#include "engine/base/fixed_field.h"

#include <cstring>

void FixedFieldCopy(std::size_t n, char* field, const char* text) {
  std::memset(field, ' ', n);
  std::size_t copied = 0;
  if (text != nullptr) {
    while (copied < n && text[copied] != '\0') {
      field[copied] = text[copied];
      ++copied;
    }
  }
  // With n = 8 and the text ABC, copied is 3 and six NULs fill bytes 3 to 8, the spare byte
  // included.
  std::memset(field + copied, '\0', n - copied + 1);
}

void FoldToUpper(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) {
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }
}

const char* LastPathComponent(const char* path) {
  const char* last = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') last = p + 1;
  }
  return last;
}
