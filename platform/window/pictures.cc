/*
 * Turns registered XPM lines directly into pixmaps and icons. QPixmap needs a running
 * QGuiApplication, so call these functions after it has been created.
 */
#include <QApplication>

#include "platform/window/qt_convert.h"
#include "platform/window/resources.h"

namespace {
QPixmap PixmapOf(const XpmData* xpm) {
  if (xpm == nullptr || xpm->empty()) return QPixmap();
  return QPixmap(const_cast<const char* const*>(xpm->data()));
}
}  // namespace

QPixmap BitmapPixmap(int bitmap_id) { return PixmapOf(Resources().Bitmap(bitmap_id)); }

QIcon IconOf(int icon_id) {
  QPixmap picture = PixmapOf(Resources().Icon(icon_id));
  return picture.isNull() ? QIcon() : QIcon(picture);
}
