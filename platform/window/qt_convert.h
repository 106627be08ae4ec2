// Conversions between the layer's plain descriptions and Qt, for the layer's own sources.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "platform/window/font.h"

QFont ToQtFont(const TFont& font);
// The frame of every top-level dialog, message box and file dialog: a title and a close button,
// no minimize or maximize button.
constexpr Qt::WindowFlags kDialogFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
// Bitmap and icon resources as pictures; a missing resource gives an empty picture.
QPixmap BitmapPixmap(int bitmap_id);
QIcon IconOf(int icon_id);
