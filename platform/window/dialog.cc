/*
 * Turns a dialog template into a live Qt dialog and runs it modally or modeless. Build() creates
 * the widget and its controls and leaves in_order_ parallel to the template's control list;
 * LayoutFaults() and Widen() pair the two by index. Clicks, Escape and the close box all go
 * through SendCommand(), which may end in CloseWindow(). Both do nothing unless open_ is set, so a
 * command after closing has no effect.
 */
#include "platform/window/dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <algorithm>

#include "platform/window/dialog_window.h"
#include "platform/window/qt_convert.h"
#include "platform/window/test_seam.h"

namespace {

// Escape and the close box reach the dialog as its Cancel command.
class DialogWidget : public QDialog {
 public:
  DialogWidget(TDialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
  // QDialog::reject() is deliberately not called: a handler for IDCANCEL can keep the dialog open,
  // and closing goes through CloseWindow().
  void reject() override { owner_.SendCommand(IDCANCEL); }

 private:
  TDialog& owner_;
};

TFont FontOf(const FontSpec& spec) {
  TFont font;
  font.face = spec.face;
  font.point_size = spec.point_size;
  font.weight = spec.weight;
  return font;
}

const DialogTemplate& TemplateOrEmpty(int id) {
  // Static because the constructor keeps the address; an unknown id thus gives a dialog without a
  // null template_.
  static const DialogTemplate empty;
  const DialogTemplate* found = Resources().Dialog(id);
  return found != nullptr ? *found : empty;
}

}  // namespace

TDialog::TDialog(TWindow* parent, int resource_id)
    : TWindow(parent), resource_id_(resource_id), template_(&TemplateOrEmpty(resource_id)) {}

TDialog::~TDialog() { DestroyWidgets(); }

void TDialog::Build(QWidget* parent_widget, bool modal) {
  modal_ = modal;
  auto* dialog = new DialogWidget(*this, parent_widget);
  if (!modal && parent_widget != nullptr) {
    // QDialog is a window by default; plain Qt::Widget embeds it in its parent instead.
    dialog->setWindowFlags(Qt::Widget);
  } else {
    MakeDialogWindow(*dialog);
  }
  dialog->setWindowTitle(QString::fromStdString(template_->caption));
  QFont font = ToQtFont(FontOf(template_->font));
  dialog->setFont(font);
  TextMetrics metrics = MetricsOf(FontOf(template_->font));
  // With an average character width of 8, 50 units become 50 * 8 / 4 = 100 pixels; with a height
  // of 16, 14 units become 28.
  auto px = [&](int x) { return x * metrics.ave_char_width / 4; };
  auto py = [&](int y) { return y * metrics.height / 8; };
  dialog->setFixedSize(px(template_->cx), py(template_->cy));
  AdoptWidget(dialog);
  SetCaption(template_->caption);
  for (const ControlTemplate& control : template_->controls) {
    TControl* built = BuildControl(this, dialog, control, px(control.x), py(control.y),
                                   px(control.cx), py(control.cy));
    if (control.kind == ControlKind::kButton || control.kind == ControlKind::kCheckBox) {
      int id = control.id;
      // The cast relies on both kinds being built on a QAbstractButton. With dialog as context,
      // the connection ends when the widget is destroyed.
      QObject::connect(static_cast<QAbstractButton*>(built->Widget()), &QAbstractButton::clicked,
                       dialog, [this, id] { SendCommand(id); });
    }
    in_order_.push_back(built);
    // The first control with an id owns that id. Later duplicates and controls with id -1 cannot
    // be found through Control(), but still need an owner.
    if (control.id != -1 && controls_.count(control.id) == 0) {
      controls_[control.id].reset(built);
    } else {
      unnamed_controls_.emplace_back(built);
    }
  }
  open_ = true;
  // Set before SetupWindow(), so a dialog that ends without CloseWindow() reports a cancel.
  result_ = IDCANCEL;
  SetupWindow();
}

int TDialog::Execute() {
  QWidget* owner = DialogOwnerWindow(
      (Parent() != nullptr && Parent()->Widget() != nullptr) ? Parent()->Widget() : nullptr);
  Build(owner, true);
  auto* dialog = static_cast<QDialog*>(Widget());
  // With a script active no event loop is entered: the script drives the shown dialog, and
  // running_ stays false so that CloseWindow() only hides it.
  if (InteractionScript* script = ActiveScript()) {
    dialog->show();
    script->RunDialog(*this);
  } else {
    running_ = true;
    dialog->exec();
    running_ = false;
  }
  open_ = false;
  DestroyWidgets();
  // The value comes from CloseWindow(), not from exec(), so both branches return it the same way.
  return result_;
}

void TDialog::Create(QWidget* parent_widget) { Build(parent_widget, false); }

void TDialog::CloseWindow(int result) {
  if (!open_) return;
  // Cleared before the widget is touched, so a nested or second call returns at once and the first
  // result stands.
  open_ = false;
  result_ = result;
  auto* dialog = static_cast<QDialog*>(Widget());
  if (modal_) {
    // done() is what makes exec() return. The widget itself is left to Execute(), which destroys
    // it after the loop.
    if (running_)
      dialog->done(result);
    else
      dialog->hide();
    return;
  }
  // A modeless dialog may be closing from inside one of its own buttons' handlers.
  dialog->hide();
  dialog->deleteLater();
  if (on_closed) on_closed(result);
}

void TDialog::SendCommand(int id) {
  if (!open_) return;
  // A row in the table replaces the default closing, even for IDOK: its handler must call
  // CloseWindow() itself, and may leave the dialog open when the input is not acceptable.
  if (DispatchCommand(id)) return;
  if (id == IDOK || id == IDCANCEL) CloseWindow(id);
}

std::vector<std::string> TDialog::LayoutFaults() const {
  std::vector<std::string> faults;
  std::vector<std::pair<const ControlTemplate*, QWidget*>> built;
  for (std::size_t i = 0; i < in_order_.size(); ++i)
    built.emplace_back(&template_->controls[i], in_order_[i]->Widget());
  for (const auto& [control, widget] : built) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (control->kind != ControlKind::kStatic || label == nullptr || label->text().isEmpty())
      continue;
    QString name = "\"" + label->text() + "\" (" + QString::number(control->id) + ")";
    int needed = label->sizeHint().width();
    if (needed > label->width()) {
      faults.push_back(name.toStdString() + " needs " + std::to_string(needed) + " pixels, has " +
                       std::to_string(label->width()));
      continue;
    }
    // Centred or right-aligned text does not start at the label's left edge, so the rectangle
    // computed below would be wrong for it.
    if (label->alignment() & (Qt::AlignHCenter | Qt::AlignRight)) continue;
    QRect text(label->geometry().topLeft(), QSize(needed, label->height()));
    int gap = label->fontMetrics().averageCharWidth();
    for (const auto& [other, other_widget] : built) {
      if (other_widget == nullptr || other_widget == widget || other_widget->isHidden()) continue;
      QRect field = other_widget->geometry();
      bool same_row = field.top() < text.bottom() && text.top() < field.bottom();
      // right() is the last pixel inside, hence the + 1. Text at x 10 and 50 wide has right() 59;
      // with a gap of 6, a control at 65 is reported and one at 66 is not.
      if (same_row && field.left() >= text.left() && field.left() < text.right() + 1 + gap) {
        faults.push_back(name.toStdString() + " touches control " + std::to_string(other->id));
      }
    }
  }
  return faults;
}

void TDialog::SetPathText(int id, const std::string& path) {
  TControl* control = Control(id);
  auto* label = control != nullptr ? qobject_cast<QLabel*>(control->Widget()) : nullptr;
  if (label == nullptr) return;
  control->SetText(path);
  QString whole = label->text();
  // Keeps the full path with the control, since the label's own text is replaced by the shortened
  // one at the end.
  control->KeepWholeText(path);
  QWidget* dialog = Widget();
  int margin = 2 * label->fontMetrics().averageCharWidth();  // eight dialog units
  int frame = label->width() - label->contentsRect().width();
  int wanted = label->fontMetrics().horizontalAdvance(whole) + frame;
  // The dialog's own frame and a little room stay on the screen too.
  int widest = ScreenWorkWidth() - 4 * margin;
  // With an average width of 7 the margin is 14: a label at x 60 that wants 400 pixels gives 474,
  // so a dialog 300 wide grows by 174. Neither dialog nor label ever shrinks here.
  int right = std::min(widest, label->x() + wanted + margin);
  if (right > dialog->width()) Widen(right - dialog->width());
  label->resize(std::max(label->width(), std::min(wanted, dialog->width() - label->x() - margin)),
                label->height());
  // Must follow the resizing, because the text is shortened to the label's final width.
  label->setText(ElidedPath(whole, label->fontMetrics(), label->contentsRect().width()));
}

void TDialog::Widen(int by) {
  QWidget* dialog = Widget();
  // The size was fixed in Build(), so it has to be fixed anew.
  dialog->setFixedSize(dialog->width() + by, dialog->height());
  for (std::size_t i = 0; i < in_order_.size() && i < template_->controls.size(); ++i) {
    const ControlTemplate& control = template_->controls[i];
    QWidget* widget = in_order_[i]->Widget();
    if (control.kind == ControlKind::kIcon) {
      widget->move(widget->x() + by, widget->y());
    } else if (control.kind == ControlKind::kShade) {
      widget->resize(widget->width() + by, widget->height());
    } else if (control.id == IDOK || control.id == IDCANCEL) {
      // Half the growth keeps the buttons' place relative to the centre: 174 more pixels move them
      // by 87.
      widget->move(widget->x() + by / 2, widget->y());
    }
  }
}

TControl* TDialog::Control(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second.get();
}

std::string TDialog::GetDlgItemText(int id, int max_chars) const {
  TControl* control = Control(id);
  if (control == nullptr) return {};
  std::string text = control->GetText();
  // A limit of 0 gives an empty string; a negative one means no limit.
  if (max_chars >= 0 && static_cast<int>(text.size()) > max_chars) text.resize(max_chars);
  return text;
}

void TDialog::SetDlgItemText(int id, const std::string& text) {
  if (TControl* control = Control(id)) control->SetText(text);
}

void TDialog::DestroyWidgets() {
  // These are plain pointers into the two owning containers, so they go first.
  in_order_.clear();
  controls_.clear();
  unnamed_controls_.clear();
  ReleaseWidget();
}
