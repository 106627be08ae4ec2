/*
 * Escapes text for desktop entry files and for XML; the quoted program form is passed through the
 * plain value form.
 */
#include "platform/progman/desktop_entry.h"

std::string DesktopEntryValue(std::string_view text) {
  std::string value;
  std::size_t leading_blanks = text.find_first_not_of(' ');
  // Blanks only, or empty: left at npos, substr below would throw.
  if (leading_blanks == std::string_view::npos) leading_blanks = text.size();
  for (std::size_t i = 0; i < leading_blanks; ++i) value += "\\s";
  for (char c : text.substr(leading_blanks)) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string DesktopExecValue(std::string_view program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // Escapes the quoting's own backslashes too: $ became \$ above and leaves as \\$; one backslash
  // ends as four.
  return DesktopEntryValue(quoted);
}

std::string XmlText(std::string_view text) {
  std::string xml;
  // One pass over the input, so the & of an added entity is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&':
        xml += "&amp;";
        break;
      case '<':
        xml += "&lt;";
        break;
      case '>':
        xml += "&gt;";
        break;
      case '"':
        xml += "&quot;";
        break;
      case '\'':
        xml += "&apos;";
        break;
      default:
        xml += c;
    }
  }
  return xml;
}
