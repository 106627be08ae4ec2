#include "desktop_entry.h"

#include <QStringDecoder>
#include <algorithm>

bool IsPlainText(std::string_view text) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (decoder.hasError()) return false;
  return std::none_of(decoded.begin(), decoded.end(),
                      [](QChar c) { return c.category() == QChar::Other_Control; });
}

std::string DesktopEntryValue(std::string_view text) {
  std::string value;
  for (char c : text) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string DesktopExecValue(std::string_view program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return DesktopEntryValue(quoted);
}

std::string XmlText(std::string_view text) {
  std::string xml;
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
