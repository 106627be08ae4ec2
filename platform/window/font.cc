#include "platform/window/font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include "platform/window/qt_convert.h"
#include "platform/window/test_seam.h"

namespace {
TextMetrics MetricsOfQt(const QFont& font) {
  QFontMetrics metrics(font);
  return TextMetrics{metrics.height(), metrics.averageCharWidth()};
}
}  // namespace

QFont ToQtFont(const TFont& font) {
  QFont result;
  if (font.face == "Courier") {
    result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setStyleHint(QFont::TypeWriter);
    result.setFixedPitch(true);
  } else {
    result = QApplication::font();
  }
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
TextMetrics FixedFontMetrics() {
  return MetricsOfQt(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}
TextMetrics MetricsOf(const TFont& font) { return MetricsOfQt(ToQtFont(font)); }
int FixedFontTextWidth(const std::string& text) {
  return QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont))
      .horizontalAdvance(QString::fromStdString(text));
}

void TDC::SelectFixedFont() {
  painter_.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

TextMetrics TDC::GetTextMetrics() const {
  QFontMetrics metrics = painter_.fontMetrics();
  return TextMetrics{metrics.height(), metrics.averageCharWidth()};
}

void TDC::TextOut(int x, int y, const std::string& text) {
  painted_.push_back(text);
  QFontMetrics metrics = painter_.fontMetrics();
  painter_.drawText(x, y + metrics.ascent(), QString::fromStdString(text));
}

void SetCursor(CursorShape shape) {
  if (InteractionScript* script = ActiveScript()) script->RecordCursor(shape);
  if (shape == CursorShape::kWait) {
    if (QGuiApplication::overrideCursor() == nullptr) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    return;
  }
  while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
}
