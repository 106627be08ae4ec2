/*
 * Decodes registered XPM lines into a QImage and converts that to a pixmap only where a widget
 * needs one. WriteIconPng stays with QImage all the way to the file.
 */
#include <QApplication>
#include <QImage>

#include "platform/window/icon_file.h"
#include "platform/window/qt_convert.h"
#include "platform/window/resources.h"

namespace {
// A picture of XPM data; QImage reads it without a display, unlike QPixmap.
QImage ImageOf(const XpmData* xpm) {
  if (xpm == nullptr || xpm->empty()) return QImage();
  return QImage(const_cast<const char* const*>(xpm->data()));
}
}  // namespace

QPixmap BitmapPixmap(int bitmap_id) {
  return QPixmap::fromImage(ImageOf(Resources().Bitmap(bitmap_id)));
}

QIcon IconOf(int icon_id) {
  QImage picture = ImageOf(Resources().Icon(icon_id));
  return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

bool WriteIconPng(int icon_id, int size, const std::string& path) {
  QImage picture = ImageOf(Resources().Icon(icon_id));
  if (picture.isNull()) return false;
  // Both sides become size, whatever the proportions: 32 by 16 at size 64 gives 64 by 64. The
  // result is false when saving fails.
  return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
      .save(QString::fromStdString(path), "PNG");
}
