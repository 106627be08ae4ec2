// RowView: the list of a list box created kStyleNoData. It shows the rows of a RowSource without
// keeping them: it asks for the rows it paints, and keeps only where it stands (the first row
// shown, the current row, the widest row's width), so its memory is that of one screen of rows
// however many rows the source has. Each row is one line of the widget's font, in the source's
// order; the current row is highlighted. The keys (arrows, Page Up and Down, Home, End), the
// wheel and the scroll bars scroll it as a list box's do; a click makes a row current.
#pragma once

#include <QAbstractScrollArea>
#include <memory>

#include "platform/window/list_model.h"
#include "platform/window/row_source.h"

class RowView : public QAbstractScrollArea {
 public:
  explicit RowView(QWidget* parent);

  // The rows shown from now on (none without a source).
  void SetSource(std::unique_ptr<RowSource> source);
  RowSource* Source() const { return source_.get(); }
  int RowCount() const { return source_ ? source_->RowCount() : 0; }
  void SetEncoding(RowEncoding encoding);
  // The text a row shows (empty outside the rows).
  QString ShownText(int row) const;
  // -1 without a current row.
  int CurrentRow() const { return current_; }
  // Makes row current and scrolls it into view; -1 (or a row outside the rows) leaves none.
  void SetCurrentRow(int row);
  int FirstShownRow() const;
  // How many whole rows the view has room for (at least one).
  int RowsShown() const;
  // The height of one row, in pixels.
  int RowHeight() const;
  // The width of the widest row, in pixels.
  int WidestRow() const { return widest_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void Measure();
  void UpdateScrollBars();

  std::unique_ptr<RowSource> source_;
  RowEncoding encoding_ = RowEncoding::kSingleByte;
  int current_ = -1;
  int widest_ = 0;
};
