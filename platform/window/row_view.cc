/*
 * Draws a scrolling list of rows, asking the RowSource for texts only as they are needed. The
 * vertical scroll bar counts rows and the horizontal one pixels, and painting, clicks and keys all
 * work from those two values. Measure must run whenever the source, encoding or font changes,
 * because the scroll ranges depend on the widest row.
 */
#include "platform/window/row_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
// Blank pixels before each row's text, and above and below it.
constexpr int kTextMargin = 3;
constexpr int kRowPadding = 1;
}  // namespace

RowView::RowView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setBackgroundRole(QPalette::Base);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

void RowView::SetSource(std::unique_ptr<RowSource> source) {
  source_ = std::move(source);
  // The old current row means nothing in the new source.
  current_ = -1;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  Measure();
}

void RowView::SetEncoding(RowEncoding encoding) {
  encoding_ = encoding;
  Measure();
}

QString RowView::ShownText(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  return RowText(source_->Row(row), encoding_);
}

int RowView::RowHeight() const { return fontMetrics().height() + 2 * kRowPadding; }

// Counts whole rows only: 100 pixels at 17 a row show 5. A view lower than one row still counts as
// 1, so paging always moves.
int RowView::RowsShown() const { return std::max(1, viewport()->height() / RowHeight()); }

int RowView::FirstShownRow() const { return verticalScrollBar()->value(); }

void RowView::SetCurrentRow(int row) {
  // An index outside the rows clears the current row.
  current_ = row >= 0 && row < RowCount() ? row : -1;
  if (current_ >= 0) {
    int first = FirstShownRow();
    if (current_ < first) {
      verticalScrollBar()->setValue(current_);
    } else if (current_ >= first + RowsShown()) {
      // Scrolls just far enough to make the row the last whole one: with 5 rows shown, row 7 puts
      // row 3 at the top.
      verticalScrollBar()->setValue(current_ - RowsShown() + 1);
    }
  }
  viewport()->update();
}

// The widest row decides how far the view scrolls across: every row can be read to its end.
void RowView::Measure() {
  // Only the source's longest row is measured, which spares reading all rows but relies on a
  // fixed-pitch font.
  int longest = source_ ? source_->LongestRow() : -1;
  widest_ = longest >= 0 ? fontMetrics().horizontalAdvance(ShownText(longest)) : 0;
  UpdateScrollBars();
  viewport()->update();
}

void RowView::UpdateScrollBars() {
  int shown = RowsShown();
  verticalScrollBar()->setRange(0, std::max(0, RowCount() - shown));
  verticalScrollBar()->setPageStep(shown);
  verticalScrollBar()->setSingleStep(1);
  int width = viewport()->width();
  // A widest row of 500 pixels in a 300 pixel view gives 500 + 6 - 300 = 206, leaving the margin
  // free on both sides.
  horizontalScrollBar()->setRange(0, std::max(0, widest_ + 2 * kTextMargin - width));
  horizontalScrollBar()->setPageStep(std::max(1, width));
  horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

void RowView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  const int height = RowHeight();
  const int first = FirstShownRow();
  // One row more than fits whole, so a row cut off at the bottom is drawn too.
  const int last = std::min(RowCount(), first + viewport()->height() / height + 1);
  const int x = kTextMargin - horizontalScrollBar()->value();
  for (int row = first; row < last; ++row) {
    QRect line(0, (row - first) * height, viewport()->width(), height);
    bool current = row == current_;
    if (current) painter.fillRect(line, palette().brush(QPalette::Highlight));
    painter.setPen(palette().color(current ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(QRect(x, line.y(), widest_ + kTextMargin, height),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownText(row));
  }
}

void RowView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The height decides how many rows fit and the width how far to scroll, so both ranges change.
  UpdateScrollBars();
}

void RowView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) Measure();
}

void RowView::keyPressEvent(QKeyEvent* event) {
  int from = std::max(current_, 0);
  int last = RowCount() - 1;
  switch (event->key()) {
    case Qt::Key_Up:
      // With no current row, Up and Down both start at row 0.
      SetCurrentRow(std::max(0, current_ < 0 ? 0 : from - 1));
      break;
    case Qt::Key_Down:
      // In an empty list last is -1, which SetCurrentRow takes as no current row.
      SetCurrentRow(std::min(last, current_ < 0 ? 0 : from + 1));
      break;
    case Qt::Key_PageUp:
      SetCurrentRow(std::max(0, from - RowsShown()));
      break;
    case Qt::Key_PageDown:
      SetCurrentRow(std::min(last, from + RowsShown()));
      break;
    case Qt::Key_Home:
      SetCurrentRow(0);
      break;
    case Qt::Key_End:
      SetCurrentRow(last);
      break;
    case Qt::Key_Left:
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case Qt::Key_Right:
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

void RowView::mousePressEvent(QMouseEvent* event) {
  // With row 3 at the top and rows 17 pixels high, a click at y = 40 hits row 3 + 2 = 5. A click
  // below the last row keeps the current one.
  int row = FirstShownRow() + static_cast<int>(event->position().y()) / RowHeight();
  if (row < RowCount()) SetCurrentRow(row);
  event->accept();
}

// The vertical distance is in rows, not pixels, so the view is repainted whole instead of shifted.
void RowView::scrollContentsBy(int, int) { viewport()->update(); }
