/*
 * Decodes text one UTF-8 character at a time and judges each by one rule, PlainCharacterLength.
 * IsPlainText stops at the first failure, while Printable goes on and escapes the failing byte, so
 * refusals and the log agree on what is plain.
 */
#include "platform/progman/plain_text.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence at the start of text when it is one plain character, else 0.
std::size_t PlainCharacterLength(std::string_view text) {
  // Text must not be empty, as its first byte is read at once; both callers check their position
  // first.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return (lead >= 0x20 && lead != 0x7F) ? 1 : 0;
  std::size_t length;
  char32_t code;
  char32_t smallest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // The bytes E2 82 AC give 0x2, then 0x82, then 0x20AC.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // A longer form than needed falls below smallest: E0 80 80 decodes to 0, under 0x800.
  bool well_formed = code >= smallest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  bool c1_control = code >= 0x80 && code <= 0x9F;
  bool xml_excluded = code == 0xFFFE || code == 0xFFFF;
  // Embeddings, overrides and isolates make a reader see text in another order than it is.
  bool bidi_control = (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
  return (well_formed && !c1_control && !xml_excluded && !bidi_control) ? length : 0;
}

}  // namespace

bool IsPlainText(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = PlainCharacterLength(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '\\') {
      out += "\\\\";
      ++at;
      continue;
    }
    if (std::size_t length = PlainCharacterLength(text.substr(at)); length > 0) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[at]));
    out += escaped;
    // Moves one byte only, so a refused sequence is judged again from its next byte: C2 85 prints
    // as \xC2\x85.
    ++at;
  }
  return out;
}
