// Icon resources as image files, for a program's installation: the desktop's menus and launchers
// show the program's own icon at the sizes they ask for.
#pragma once

#include <string>

// Writes icon resource icon_id as a PNG file of size by size pixels. Each pixel of the picture
// becomes a square block (no smoothing keeps the drawing sharp), so size is best a multiple of
// the picture's own size. Needs no display. False when the program registered no such icon or
// the file cannot be written.
bool WriteIconPng(int icon_id, int size, const std::string& path);
