// Controls: static, edit, button, check box and list box, each reached by its id.
//
// The list box keeps the old list box's sorted order: AddString inserts in case-insensitive string
// order (after equal rows), AppendString adds at the end for unsorted use. A list box created with
// kStyleMultipleSel toggles a row per click. A list box created kStyleNoData holds none of its
// rows: it shows a RowSource's in a RowView, which asks for the rows it shows, and takes no rows
// added; its current row is its one selected row.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window/font.h"
#include "platform/window/resources.h"
#include "platform/window/row_source.h"
#include "platform/window/window.h"

class TDialog;

class TControl : public TWindow {
 public:
  TControl(TWindow* parent, int id, QWidget* widget);
  int Id() const { return id_; }
  std::string GetText() const;
  void SetText(const std::string& text);
  // The whole text, kept behind a shortened one that shows: GetText() reads it, and it shows on
  // hover. SetText() forgets it.
  void KeepWholeText(const std::string& text);
  // Gives the control this size in pixels, its place kept.
  void SetSize(int w, int h);
  // Shows or hides the control (kShowHide or kShowNormal).
  void Show(bool visible);
  bool IsShown() const;
  void SetFont(const TFont& font);

 private:
  int id_;
};

class TStatic : public TControl {
 public:
  using TControl::TControl;
};

class TEdit : public TControl {
 public:
  using TControl::TControl;
  // At most limit - 1 characters can be typed.
  void SetTextLimit(int limit);
  // Replaces the text as typing would: the limit and the field's letter case apply.
  void Type(const std::string& text);
  // At most limit - 1 characters of the text, trailing blanks removed.
  std::string ReadField(int limit) const;
  // True for a password field, which shows a mask instead of its text.
  bool IsMasked() const;
};

class TButton : public TControl {
 public:
  using TControl::TControl;
  void Click();
};

class TCheckBox : public TControl {
 public:
  using TControl::TControl;
  bool IsChecked() const;
  void SetCheck(bool checked);
  // Toggles the box and sends its id as a command, as a mouse click does.
  void Click();
};

class TListBox : public TControl {
 public:
  // A list box in a window (not a dialog), placed in pixels.
  TListBox(TWindow* parent, int id, int x, int y, int w, int h, std::uint32_t style);
  TListBox(TWindow* parent, int id, QWidget* widget, bool sorted);

  // Sorted place (a list without kStyleSorted appends).
  void AddString(const std::string& row);
  void AppendString(const std::string& row);
  // Shows the rows' bytes as UTF-8 (true) or as the single-byte code page Windows-1252 (false,
  // as at first).
  void SetUtf8(bool utf8);
  // A kStyleNoData list shows source's rows from now on, in its order.
  void ShowRowsFrom(std::unique_ptr<RowSource> source);
  void DeleteString(int index);
  void ClearList();
  int GetCount() const;
  std::string GetString(int index) const;
  // -1 without a selection.
  int GetSelIndex() const;
  std::vector<int> GetSelIndexes() const;
  // Selects one row (single selection) or toggles it on (multiple selection).
  void SetSelIndex(int index);
  void SetSel(int index, bool selected);
  // Selects the rows given (one, in a single-selection list), each run of neighbouring rows at
  // once, as a drag or Ctrl+A does.
  void SelectRows(const std::vector<int>& rows);
  std::vector<std::string> Rows() const;

 private:
  // The rows in their order, rows added just now merged in; no copy.
  const std::vector<std::string>& SortedRows() const;
  bool sorted_;
  class RowView* rows_ = nullptr;  // the view of a kStyleNoData list
};

// Builds the control a template describes inside parent widget, placed at pixels.
TControl* BuildControl(TWindow* owner, QWidget* parent, const ControlTemplate& control, int x,
                       int y, int w, int h);
