// Conversions between the layer's plain descriptions and Qt, for the layer's own sources.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "platform/window/font.h"

QFont ToQtFont(const TFont& font);
// True when every printable ASCII character has one advance width in font, so columns of text
// line up. fontconfig's spacing flag cannot tell: some monospaced faces do not carry it.
bool HasOneAdvanceWidth(const QFont& font);
// preferred when it has one advance width, else the first installed family that has (families
// flagged fixed-pitch first), at preferred's size and style; preferred when no family has.
QFont FixedPitchFontPreferring(const QFont& preferred);
// The fixed-pitch font of lists, header lines and "Courier": the system's fixed font, or another
// when that one's characters differ in width on this machine. Chosen once per program.
const QFont& FixedPitchFont();
// The frame of every top-level dialog, message box and file dialog: a title and a close button,
// no minimize or maximize button.
constexpr Qt::WindowFlags kDialogFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
// text fitted into width pixels of metrics' font: when it does not fit, the middle of what stands
// before its last '/' gives way to an ellipsis, so a path keeps its beginning and its file name.
QString ElidedPath(const QString& text, const QFontMetrics& metrics, int width);
// Bitmap and icon resources as pictures; a missing resource gives an empty picture.
QPixmap BitmapPixmap(int bitmap_id);
QIcon IconOf(int icon_id);
