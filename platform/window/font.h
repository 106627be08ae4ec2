// Fonts, text metrics and the painting device handed to a window's Paint.
//
// "Courier" is a fixed-pitch face: the system's fixed font when each of its characters has one
// advance width, else an installed face where that holds; "MS Sans Serif" and "Helv" are the
// default sans face. Heights are pixels (logical units of the screen).
#pragma once

#include <string>
#include <vector>

struct TFont {
  std::string face;
  int height = 0;  // pixels; 0 lets the font mapper choose
  int width = 0;   // average character width asked for; 0 lets the mapper choose
  int weight = 400;
  bool italic = false;
  int point_size = 0;  // when not 0, used instead of height
};

struct TextMetrics {
  int height = 0;
  int ave_char_width = 0;
};

// Metrics of the screen's current font, of the fixed-pitch font, and of any font.
TextMetrics ScreenTextMetrics();
TextMetrics FixedFontMetrics();
TextMetrics MetricsOf(const TFont& font);
// The width of text painted in the fixed-pitch font.
int FixedFontTextWidth(const std::string& text);
// The width of the screen's work area, in pixels: no window is made wider.
int ScreenWorkWidth();

class QPainter;

// What a window's Paint draws on. Every text drawn is also kept, in order, so a test can read what
// the window painted last.
class TDC {
 public:
  TDC(QPainter& painter, std::vector<std::string>& painted)
      : painter_(painter), painted_(painted) {}
  void SelectFixedFont();
  TextMetrics GetTextMetrics() const;
  void TextOut(int x, int y, const std::string& text);
  // The same within the device, with as much margin on the right as x on the left: a text that
  // does not fit is shortened in the middle of its path, keeping the file name.
  void TextOutFitted(int x, int y, const std::string& text);

 private:
  QPainter& painter_;
  std::vector<std::string>& painted_;
};

enum class CursorShape { kArrow, kWait };
// The wait cursor stays until the arrow is asked for again.
void SetCursor(CursorShape shape);
