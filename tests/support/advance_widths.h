// What decides whether columns of text line up: the advance widths of the printable ASCII
// characters in a font, measured as Qt lays them out. One width means every column lines up.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <set>

inline std::set<qreal> AdvanceWidths(const QFont& font) {
  QFontMetricsF metrics(font);
  std::set<qreal> widths;
  for (char16_t c = 0x20; c <= 0x7e; ++c) widths.insert(metrics.horizontalAdvance(QChar(c)));
  return widths;
}
