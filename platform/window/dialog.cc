#include "platform/window/dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

#include "platform/window/qt_convert.h"
#include "platform/window/test_seam.h"

namespace {

// Escape and the close box reach the dialog as its Cancel command.
class DialogWidget : public QDialog {
 public:
  DialogWidget(TDialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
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
  if (!modal && parent_widget != nullptr) dialog->setWindowFlags(Qt::Widget);
  dialog->setWindowTitle(QString::fromStdString(template_->caption));
  QFont font = ToQtFont(FontOf(template_->font));
  dialog->setFont(font);
  TextMetrics metrics = MetricsOf(FontOf(template_->font));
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
      QObject::connect(static_cast<QAbstractButton*>(built->Widget()), &QAbstractButton::clicked,
                       dialog, [this, id] { SendCommand(id); });
    }
    if (control.id != -1 && controls_.count(control.id) == 0) {
      controls_[control.id].reset(built);
    } else {
      unnamed_controls_.emplace_back(built);
    }
  }
  open_ = true;
  result_ = IDCANCEL;
  SetupWindow();
}

int TDialog::Execute() {
  QWidget* owner = (Parent() != nullptr && Parent()->Widget() != nullptr)
                       ? Parent()->Widget()->window()
                       : nullptr;
  Build(owner, true);
  auto* dialog = static_cast<QDialog*>(Widget());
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
  return result_;
}

void TDialog::Create(QWidget* parent_widget) { Build(parent_widget, false); }

void TDialog::CloseWindow(int result) {
  if (!open_) return;
  open_ = false;
  result_ = result;
  auto* dialog = static_cast<QDialog*>(Widget());
  if (modal_) {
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
  if (DispatchCommand(id)) return;
  if (id == IDOK || id == IDCANCEL) CloseWindow(id);
}

TControl* TDialog::Control(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second.get();
}

std::string TDialog::GetDlgItemText(int id, int max_chars) const {
  TControl* control = Control(id);
  if (control == nullptr) return {};
  std::string text = control->GetText();
  if (max_chars >= 0 && static_cast<int>(text.size()) > max_chars) text.resize(max_chars);
  return text;
}

void TDialog::SetDlgItemText(int id, const std::string& text) {
  if (TControl* control = Control(id)) control->SetText(text);
}

void TDialog::DestroyWidgets() {
  controls_.clear();
  unnamed_controls_.clear();
  ReleaseWidget();
}
