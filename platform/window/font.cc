/*
 * Turns font requests into Qt fonts, measures them and paints text with them. FixedPitchFont
 * searches once for a face whose characters share one width; ToQtFont, the fixed-font measures and
 * TDC::SelectFixedFont all use that one result. The TDC methods work in whatever font the painter
 * has selected and log each text as they draw it. The cursor and screen width helpers stand apart
 * from the fonts.
 */
#include "platform/window/font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "platform/window/qt_convert.h"
#include "platform/window/test_seam.h"

namespace {
TextMetrics MetricsOfQt(const QFont& font) {
  QFontMetrics metrics(font);
  return TextMetrics{metrics.height(), metrics.averageCharWidth()};
}

// The first installed family in which every printable character has one advance width, families
// that call themselves fixed-pitch tried first; the preferred font itself when none has.
QFont FirstInstalledFixedPitchFont(const QFont& preferred) {
  const QStringList families = QFontDatabase::families();
  for (bool flagged : {true, false}) {
    // The second pass takes just the families the first one skipped, so no family is measured
    // twice.
    for (const QString& family : families) {
      if (QFontDatabase::isFixedPitch(family) != flagged) continue;
      QFont candidate = preferred;
      candidate.setFamilies({family});
      if (HasOneAdvanceWidth(candidate)) return candidate;
    }
  }
  return preferred;
}
}  // namespace

bool HasOneAdvanceWidth(const QFont& font) {
  QFontMetricsF metrics(font);
  const qreal width = metrics.horizontalAdvance(QChar(' '));
  // Compares unrounded widths: 7.2 and 7.4 differ here, though both round to 7 in QFontMetrics.
  for (char16_t c = 0x21; c <= 0x7e; ++c) {
    if (metrics.horizontalAdvance(QChar(c)) != width) return false;
  }
  return true;
}

QFont FixedPitchFontPreferring(const QFont& preferred) {
  return HasOneAdvanceWidth(preferred) ? preferred : FirstInstalledFixedPitchFont(preferred);
}

// The search runs on the first call and its result is kept for the whole run. Qt needs its
// application object before fonts can be looked up, so no call may come earlier.
const QFont& FixedPitchFont() {
  static const QFont font = [] {
    QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    system.setStyleHint(QFont::TypeWriter);
    return FixedPitchFontPreferring(system);
  }();
  return font;
}

QFont ToQtFont(const TFont& font) {
  QFont result;
  if (font.face == "Courier") {
    result = FixedPitchFont();
  } else {
    result = QApplication::font();
  }
  // point_size wins over height; when neither is above 0, the size of the font chosen above stays.
  if (font.point_size > 0) {
    result.setPointSize(font.point_size);
  } else if (font.height > 0) {
    result.setPixelSize(font.height);
  }
  result.setWeight(font.weight >= 700 ? QFont::Bold : QFont::Normal);
  result.setItalic(font.italic);
  return result;
}

TextMetrics ScreenTextMetrics() { return MetricsOfQt(QApplication::font()); }
TextMetrics FixedFontMetrics() { return MetricsOfQt(FixedPitchFont()); }
TextMetrics MetricsOf(const TFont& font) { return MetricsOfQt(ToQtFont(font)); }
int FixedFontTextWidth(const std::string& text) {
  return QFontMetrics(FixedPitchFont()).horizontalAdvance(QString::fromStdString(text));
}

void TDC::SelectFixedFont() { painter_.setFont(FixedPitchFont()); }

TextMetrics TDC::GetTextMetrics() const {
  QFontMetrics metrics = painter_.fontMetrics();
  return TextMetrics{metrics.height(), metrics.averageCharWidth()};
}

void TDC::TextOutFitted(int x, int y, const std::string& text) {
  painted_.push_back(text);
  QFontMetrics metrics = painter_.fontMetrics();
  int width = painter_.device()->width() - 2 * x;
  // y is the top of the line but drawText wants the baseline: y 20 and ascent 12 give 32. painted_
  // has the full text even when a shortened one is drawn.
  painter_.drawText(x, y + metrics.ascent(),
                    ElidedPath(QString::fromStdString(text), metrics, width));
}

void TDC::TextOut(int x, int y, const std::string& text) {
  painted_.push_back(text);
  QFontMetrics metrics = painter_.fontMetrics();
  painter_.drawText(x, y + metrics.ascent(), QString::fromStdString(text));
}

void SetCursor(CursorShape shape) {
  if (InteractionScript* script = ActiveScript()) script->RecordCursor(shape);
  if (shape == CursorShape::kWait) {
    // Qt stacks override cursors; pushing only onto an empty stack keeps repeated waits to one
    // entry.
    if (QGuiApplication::overrideCursor() == nullptr) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    return;
  }
  while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
}

int ScreenWorkWidth() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry().width() : 1024;
}

QString ElidedPath(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  qsizetype slash = text.lastIndexOf('/');
  QString kept = slash >= 0 ? text.mid(slash) : QString();
  QString head = slash >= 0 ? text.left(slash) : text;
  // At 10 pixels a character, "/home/user/docs/report.txt" needs 260. With width 200,
  // "/report.txt" takes 110 and the head is shortened to the other 90. With width 130 only 20 are
  // left, less than three x's, so the whole text loses its left end instead.
  int room = width - metrics.horizontalAdvance(kept);
  if (room < metrics.horizontalAdvance(QString(3, 'x'))) return metrics.elidedText(text, Qt::ElideLeft, width);
  return metrics.elidedText(head, Qt::ElideMiddle, room) + kept;
}
