/*
 * Wraps Qt widgets as controls: a control holds one widget and passes calls on to it after a cast
 * to the Qt class it expects. BuildControl picks the widget and its wrapper from a template, then
 * places it. A list box works in one of two ways, told apart by rows_: when set, the rows come
 * from a RowSource through a RowView; when null, they lie in a ListModel under a QListView. Sorted
 * rows may wait in that model until Flush merges them, so methods that read rows or take a row
 * index flush first.
 */
#include "platform/window/controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "platform/text/blanks.h"
#include "platform/window/list_model.h"
#include "platform/window/qt_convert.h"
#include "platform/window/row_view.h"

namespace {

// The property that holds a control's whole text behind a shortened one.
constexpr char kWholeText[] = "pomrel_whole_text";

// Letters become capitals as they are typed.
class UppercaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    // Rewrites the input in place and accepts it whatever it holds, so no key is refused: typing
    // "abc" leaves "ABC".
    input = input.toUpper();
    return Acceptable;
  }
};

// The cast is unchecked, so this and ModelOf are only for a list box whose rows_ is null; the
// widget of the other kind is a RowView and has no ListModel.
QListView* ListView(QWidget* widget) { return static_cast<QListView*>(widget); }

ListModel* ModelOf(QWidget* widget) { return static_cast<ListModel*>(ListView(widget)->model()); }

// Every row is as wide as the longest one, so a long row is scrolled to, never cut short with an
// ellipsis. Rows share one size (the list asks for the first row's only), which keeps long lists
// fast.
class WholeRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const auto* model = static_cast<const ListModel*>(index.model());
    QFontMetrics metrics(option.font);
    int own = metrics.horizontalAdvance(index.data().toString());
    int longest = metrics.horizontalAdvance(RowText(model->LongestRow(), model->Encoding()));
    // Adds what this row's text lacks to the longest one and keeps the base class's margins: with
    // a longest text of 100 pixels, a row of size 46 whose text takes 40 becomes 106 wide.
    size.setWidth(size.width() + std::max(0, longest - own));
    return size;
  }
};

QWidget* MakeRowView(QWidget* parent, std::uint32_t style) {
  auto* view = new RowView(parent);
  view->setHorizontalScrollBarPolicy((style & kStyleHScroll) ? Qt::ScrollBarAsNeeded
                                                             : Qt::ScrollBarAlwaysOff);
  return view;
}

QListView* MakeListView(QWidget* parent, std::uint32_t style) {
  auto* view = new QListView(parent);
  view->setModel(new ListModel(view));
  view->setItemDelegate(new WholeRowDelegate(view));
  view->setTextElideMode(Qt::ElideNone);
  view->setUniformItemSizes(true);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionMode((style & kStyleMultipleSel) ? QAbstractItemView::MultiSelection
                                                     : QAbstractItemView::SingleSelection);
  view->setHorizontalScrollBarPolicy((style & kStyleHScroll) ? Qt::ScrollBarAsNeeded
                                                             : Qt::ScrollBarAlwaysOff);
  return view;
}

}  // namespace

// --- TControl ---

TControl::TControl(TWindow* parent, int id, QWidget* widget) : TWindow(parent), id_(id) {
  AdoptWidget(widget);
}

void TControl::SetSize(int w, int h) {
  if (QWidget* widget = Widget()) widget->resize(w, h);
}

void TControl::KeepWholeText(const std::string& text) {
  if (QWidget* widget = Widget()) {
    widget->setProperty(kWholeText, QString::fromStdString(text));
    widget->setToolTip(QString::fromStdString(text));
  }
}

std::string TControl::GetText() const {
  QWidget* widget = Widget();
  if (widget != nullptr && widget->property(kWholeText).isValid())
    return widget->property(kWholeText).toString().toStdString();
  // Without a kept text the widget's class decides. Check boxes are read as QAbstractButton, and a
  // widget of none of these classes, such as the line of a kShade control, gives an empty string.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  return {};
}

void TControl::SetText(const std::string& text) {
  QWidget* widget = Widget();
  if (widget != nullptr && widget->property(kWholeText).isValid()) {
    // An invalid QVariant removes the property, so GetText reads the widget's own text again. Were
    // it left set, GetText would go on returning the old whole text.
    widget->setProperty(kWholeText, QVariant());
    widget->setToolTip(QString());
  }
  QString qtext = QString::fromStdString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    edit->setText(qtext);
  else if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(qtext);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(qtext);
}

void TControl::Show(bool visible) {
  if (QWidget* widget = Widget()) widget->setVisible(visible);
}

bool TControl::IsShown() const {
  QWidget* widget = Widget();
  // isHidden looks at the control's own state, while isVisible would also say no for a shown
  // control whose window is not on screen yet.
  return widget != nullptr && !widget->isHidden();
}

void TControl::SetFont(const TFont& font) {
  if (QWidget* widget = Widget()) widget->setFont(ToQtFont(font));
}

// --- TEdit ---

void TEdit::SetTextLimit(int limit) {
  // A limit counts one place more than can be typed: 31 allows 30 characters. Limits of 1 and
  // below still allow one.
  if (auto* edit = qobject_cast<QLineEdit*>(Widget()))
    edit->setMaxLength(limit > 1 ? limit - 1 : 1);
}

void TEdit::Type(const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(Widget());
  if (edit == nullptr) return;
  edit->clear();
  // insert puts the text through the field's maximum length and validator, as keys would. The
  // field is cleared first because insert adds at the cursor.
  edit->insert(QString::fromStdString(text));
}

std::string TEdit::ReadField(int limit) const {
  std::string text = GetText();
  // The cut comes before the trim, so blanks that the cut leaves at the end go too: "AB CDEF" with
  // limit 4 is cut to "AB " and returned as "AB". A limit of 0 or less cuts nothing.
  if (limit > 0 && static_cast<int>(text.size()) > limit - 1) text.resize(limit - 1);
  return TrimTrailingBlanks(text);
}

bool TEdit::IsMasked() const {
  auto* edit = qobject_cast<QLineEdit*>(Widget());
  return edit != nullptr && edit->echoMode() != QLineEdit::Normal;
}

// --- TButton, TCheckBox ---

void TButton::Click() {
  if (auto* button = qobject_cast<QAbstractButton*>(Widget())) button->click();
}

bool TCheckBox::IsChecked() const {
  auto* box = qobject_cast<QCheckBox*>(Widget());
  return box != nullptr && box->isChecked();
}

void TCheckBox::SetCheck(bool checked) {
  // setChecked emits no clicked signal, unlike Click() below, so a program can set the box without
  // this counting as a user's click.
  if (auto* box = qobject_cast<QCheckBox*>(Widget())) box->setChecked(checked);
}

void TCheckBox::Click() {
  if (auto* box = qobject_cast<QCheckBox*>(Widget())) box->click();
}

// --- TListBox ---

TListBox::TListBox(TWindow* parent, int id, int x, int y, int w, int h, std::uint32_t style)
    : TListBox(parent, id,
               (style & kStyleNoData)
                   ? MakeRowView(parent ? parent->Widget() : nullptr, style)
                   : MakeListView(parent ? parent->Widget() : nullptr, style),
               (style & kStyleSorted) != 0) {
  // The same style bit chose MakeRowView above, so the cast holds. This is the one place that sets
  // rows_, and the other methods go by it.
  if (style & kStyleNoData) rows_ = static_cast<RowView*>(Widget());
  Widget()->setGeometry(x, y, w, h);
  // Qt leaves a child hidden when it is added to a window already on screen, so it is shown here.
  Widget()->show();
}

TListBox::TListBox(TWindow* parent, int id, QWidget* widget, bool sorted)
    : TControl(parent, id, widget), sorted_(sorted) {}

void TListBox::AddString(const std::string& row) {
  if (!sorted_) {
    AppendString(row);
    return;
  }
  if (rows_ != nullptr) return;
  QListView* view = ListView(Widget());
  ListModel* model = ModelOf(view);
  // Show the rows once the caller's fill is over.
  if (model->AddSorted(row)) {
    // The zero timer fires when control is back in the event loop, so rows added in one go are
    // merged together. With view as its context the call is dropped if the view is destroyed
    // first. Methods that need the rows sooner flush by themselves.
    QTimer::singleShot(0, view, [view] { ModelOf(view)->Flush(view->selectionModel()); });
  }
}

void TListBox::AppendString(const std::string& row) {
  if (rows_ == nullptr) ModelOf(Widget())->Append(row);
}

void TListBox::SetUtf8(bool utf8) {
  RowEncoding encoding = utf8 ? RowEncoding::kUtf8 : RowEncoding::kSingleByte;
  if (rows_ != nullptr) {
    rows_->SetEncoding(encoding);
  } else {
    ModelOf(Widget())->SetEncoding(encoding);
  }
}

void TListBox::ShowRowsFrom(std::unique_ptr<RowSource> source) {
  if (rows_ != nullptr) rows_->SetSource(std::move(source));
}

void TListBox::DeleteString(int index) {
  if (rows_ != nullptr) return;
  // The index counts rows in their merged order, so waiting rows must be in place before one is
  // removed.
  ModelOf(Widget())->Flush(ListView(Widget())->selectionModel());
  ModelOf(Widget())->Remove(index);
}

void TListBox::ClearList() {
  if (rows_ != nullptr) {
    rows_->SetSource(nullptr);
  } else {
    ModelOf(Widget())->Clear();
  }
}

int TListBox::GetCount() const {
  if (rows_ != nullptr) return rows_->RowCount();
  return static_cast<int>(SortedRows().size());
}

std::string TListBox::GetString(int index) const {
  if (rows_ != nullptr) {
    // The range is checked before the source is touched, so a list with no rows never reaches
    // Source().
    return index >= 0 && index < rows_->RowCount() ? rows_->Source()->Row(index) : std::string();
  }
  const std::vector<std::string>& rows = SortedRows();
  if (index < 0 || index >= static_cast<int>(rows.size())) return {};
  return rows[static_cast<std::size_t>(index)];
}

const std::vector<std::string>& TListBox::SortedRows() const {
  // Flushing changes the model behind the widget, not this object, hence a const method. The
  // reference returned is to the model's own rows, so use it before the list changes again. Call
  // only when rows_ is null.
  ModelOf(Widget())->Flush(ListView(Widget())->selectionModel());
  return ModelOf(Widget())->Rows();
}

std::vector<std::string> TListBox::Rows() const {
  if (rows_ == nullptr) return SortedRows();
  std::vector<std::string> rows;
  // Fetches the source's rows one by one into a copy, so the cost grows with the whole list, not
  // with the rows on screen.
  for (int i = 0; i < rows_->RowCount(); ++i) rows.push_back(rows_->Source()->Row(i));
  return rows;
}

int TListBox::GetSelIndex() const {
  std::vector<int> selected = GetSelIndexes();
  return selected.empty() ? -1 : selected.front();
}

std::vector<int> TListBox::GetSelIndexes() const {
  if (rows_ != nullptr) {
    return rows_->CurrentRow() >= 0 ? std::vector<int>{rows_->CurrentRow()} : std::vector<int>{};
  }
  QListView* view = ListView(Widget());
  ModelOf(view)->Flush(view->selectionModel());
  std::vector<int> rows;
  for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
    rows.push_back(index.row());
  // Qt gives selected indexes in no promised order. Sorting makes GetSelIndex return the topmost
  // row: 2 when rows 7 and 2 are selected.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TListBox::SetSelIndex(int index) {
  if (rows_ != nullptr) {
    rows_->SetCurrentRow(index);
    return;
  }
  QListView* view = ListView(Widget());
  ModelOf(view)->Flush(view->selectionModel());
  if (view->selectionMode() == QAbstractItemView::MultiSelection) {
    // In a multiple-selection list the row joins those already selected; the clearing below is for
    // single selection.
    SetSel(index, true);
    return;
  }
  // Clearing comes before the range check, so an index such as -1 leaves the list with nothing
  // selected.
  view->selectionModel()->clearSelection();
  if (index < 0 || index >= GetCount()) return;
  QModelIndex at = view->model()->index(index, 0);
  view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
}

void TListBox::SetSel(int index, bool selected) {
  if (rows_ != nullptr) {
    // A row view's one selection is its current row, so deselecting matters only for that row:
    // with row 4 current, deselecting 2 changes nothing and deselecting 4 leaves none.
    if (selected || rows_->CurrentRow() == index) rows_->SetCurrentRow(selected ? index : -1);
    return;
  }
  QListView* view = ListView(Widget());
  ModelOf(view)->Flush(view->selectionModel());
  if (index < 0 || index >= GetCount()) return;
  view->selectionModel()->select(
      view->model()->index(index, 0),
      selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void TListBox::SelectRows(const std::vector<int>& rows) {
  if (rows_ != nullptr || ListView(Widget())->selectionMode() != QAbstractItemView::MultiSelection) {
    // Each call replaces the selection before it, so the last row given is the one that stays.
    for (int row : rows) SetSelIndex(row);
    return;
  }
  QListView* view = ListView(Widget());
  ModelOf(view)->Flush(view->selectionModel());
  std::vector<int> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  QItemSelection selection;
  int count = GetCount();
  for (std::size_t i = 0; i < sorted.size();) {
    // Stretches end over sorted rows that repeat or follow on: 5, 2, 3, 3 sorts to 2, 3, 3, 5 and
    // gives the runs 2 to 3 and 5 to 5. One range per run keeps a large selection cheap.
    std::size_t end = i;
    while (end + 1 < sorted.size() && sorted[end + 1] <= sorted[end] + 1) ++end;
    // The rows are sorted, so testing the two ends of a run covers those between.
    if (sorted[i] >= 0 && sorted[end] < count)
      selection.select(view->model()->index(sorted[i], 0), view->model()->index(sorted[end], 0));
    i = end + 1;
  }
  // One call for all runs, so the selection changes once; rows selected earlier stay selected.
  view->selectionModel()->select(selection, QItemSelectionModel::Select);
}

// --- Building from a template ---

TControl* BuildControl(TWindow* owner, QWidget* parent, const ControlTemplate& control, int x,
                       int y, int w, int h) {
  QString text = QString::fromStdString(control.text);
  // Each kind must set result, since its widget is used after the switch; a new ControlKind needs
  // a case here.
  TControl* result = nullptr;
  switch (control.kind) {
    case ControlKind::kStatic: {
      auto* label = new QLabel(text, parent);
      // Centre wins when a template sets both the centre and the right style.
      Qt::Alignment horizontal = (control.style & kStyleCenter)  ? Qt::AlignHCenter
                                 : (control.style & kStyleRight) ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
      label->setAlignment(horizontal | Qt::AlignVCenter);
      if (control.style & kStyleBorder) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      result = new TStatic(owner, control.id, label);
      break;
    }
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(text, parent);
      if (control.style & kStylePassword) edit->setEchoMode(QLineEdit::Password);
      if (control.style & kStyleUppercase) edit->setValidator(new UppercaseValidator(edit));
      result = new TEdit(owner, control.id, edit);
      break;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(text, parent);
      // In a dialog Qt makes push buttons auto-default, so Enter could press whichever has the
      // focus. Turning this off leaves Enter to the button with kStyleDefault.
      button->setAutoDefault(false);
      button->setDefault((control.style & kStyleDefault) != 0);
      result = new TButton(owner, control.id, button);
      break;
    }
    case ControlKind::kCheckBox:
      result = new TCheckBox(owner, control.id, new QCheckBox(text, parent));
      break;
    case ControlKind::kListBox:
      result = new TListBox(owner, control.id, MakeListView(parent, control.style),
                            (control.style & kStyleSorted) != 0);
      break;
    case ControlKind::kShade: {
      auto* line = new QFrame(parent);
      line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
      result = new TStatic(owner, control.id, line);
      break;
    }
    case ControlKind::kIcon: {
      auto* picture = new QLabel(parent);
      // An icon's template text is a number, not a caption; std::stoi throws when it does not
      // start with one.
      picture->setPixmap(IconOf(std::stoi(control.text)).pixmap(32, 32));
      result = new TStatic(owner, control.id, picture);
      break;
    }
  }
  QWidget* widget = result->Widget();
  widget->setGeometry(x, y, w, h);
  // An explicit hide keeps the control hidden when its parent is shown, until Show is called.
  if (control.style & kStyleHidden) widget->hide();
  return result;
}
