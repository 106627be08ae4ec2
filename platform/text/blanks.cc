/*
 * Drops trailing spaces only, so tabs stay; all-blank text becomes empty.
 */
#include "platform/text/blanks.h"

std::string TrimTrailingBlanks(const std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}
