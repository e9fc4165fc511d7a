/*
 * Turns a dialog template into Qt widgets at fixed pixel positions. The constructor makes a widget
 * for each control of a known kind, records it for lookup and placement, and chains the tab stops.
 * PlaceControls runs last, because the x unit can be settled only when every text can be measured.
 */
#include "shell/template_dialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace orikan::shell {

namespace {

constexpr char kLatinLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kIconPixels = 32;
// Room a push button needs beside its text (frame and padding).
constexpr int kButtonPadding = 12;

bool IsText(const ControlTemplate& c) {
  return c.kind == "static" || c.kind == "ctext";
}
bool IsButton(const ControlTemplate& c) {
  return c.kind == "pushbutton" || c.kind == "defpushbutton";
}

// The pixel width a control needs so that its text is not cut.
int NeededWidth(const ControlTemplate& c, QWidget* w) {
  if (IsButton(c)) {
    QString text = c.text;
    // The ampersand marks the shortcut letter and is not drawn, so it must not count towards the
    // width.
    text.remove('&');
    return w->fontMetrics().horizontalAdvance(text) + kButtonPadding;
  }
  if (IsText(c) || c.kind == "autocheckbox") return w->sizeHint().width();
  return 0;
}

}  // namespace

DialogUnits DialogUnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  int total = metrics.horizontalAdvance(QString::fromLatin1(kLatinLetters));
  // Dividing by 26 gives twice the mean, and adding 1 before halving rounds it: a total of 390
  // gives 15, then 8, for a mean of 7.5.
  int average = (total / 26 + 1) / 2;  // rounded mean of the 52 letters
  return {average / 4.0, metrics.height() / 8.0};
}

TemplateDialog::TemplateDialog(const DialogTemplate& tmpl, QWidget* parent)
    : QDialog(parent), template_(tmpl) {
  setObjectName(tmpl.name);
  setWindowTitle(tmpl.caption);
  Qt::WindowFlags flags =
      Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (tmpl.style.contains("minimizebox")) flags |= Qt::WindowMinimizeButtonHint;
  if (tmpl.style.contains("maximizebox")) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  QWidget* previous_stop = nullptr;
  // Walk the dialog's own copy, not tmpl: placed_ keeps pointers to these elements, which must
  // stay valid after the caller's template is gone.
  for (const ControlTemplate& c : template_.controls) {
    QWidget* w = MakeControl(c);
    if (!w) continue;
    w->setObjectName(QString("control_%1").arg(c.id));
    if (c.id != -1) controls_[c.id] = w;
    placed_.emplace_back(&c, w);
    if (c.HasStyle("tabstop")) {
      w->setFocusPolicy(Qt::StrongFocus);
      if (previous_stop) setTabOrder(previous_stop, w);
      previous_stop = w;
    } else {
      w->setFocusPolicy(Qt::NoFocus);
    }
  }
  PlaceControls();
}

QWidget* TemplateDialog::MakeControl(const ControlTemplate& c) {
  if (c.kind == "edit") {
    auto* edit = new QLineEdit(this);
    return edit;
  }
  if (c.kind == "autocheckbox") return new QCheckBox(c.text, this);
  if (IsButton(c)) {
    auto* button = new QPushButton(c.text, this);
    // Push buttons in a QDialog are auto-default, so a focused one would take over Enter; switched
    // off, Enter stays with the defpushbutton.
    button->setAutoDefault(false);
    if (c.kind == "defpushbutton") button->setDefault(true);
    int id = c.id;
    connect(button, &QPushButton::clicked, this, [this, id] {
      if (id == 1) {
        OnOk();
      } else if (id == 2) {
        reject();
      } else {
        OnCommand(id);
      }
    });
    return button;
  }
  if (c.kind == "groupbox") {
    auto* box = new QGroupBox(c.text, this);
    // Group boxes only frame their neighbours: keep them beneath, so the
    // check boxes over them get the clicks.
    box->lower();
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
  }
  if (IsText(c)) {
    auto* label = new QLabel(c.text, this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment((c.kind == "ctext" ? Qt::AlignHCenter : Qt::AlignLeft) |
                        Qt::AlignVCenter);
    return label;
  }
  if (c.kind == "icon") {
    auto* label = new QLabel(this);
    label->setPixmap(LoadIcon(c.text).pixmap(kIconPixels, kIconPixels));
    label->setAlignment(Qt::AlignCenter);
    return label;
  }
  // An unknown kind yields no widget, and the constructor then gives it no id entry, place or tab
  // stop.
  return nullptr;
}

// Position and size are rounded separately, so neighbours may overlap by a pixel: at 1.5 pixels a
// unit, x 1 with width 1 covers 2 up to 4, while x 2 starts at 3.
QRect TemplateDialog::TemplateRect(const ControlTemplate& c) const {
  return QRect(static_cast<int>(std::lround(c.x * units_.x)),
               static_cast<int>(std::lround(c.y * units_.y)),
               static_cast<int>(std::lround(c.width * units_.x)),
               static_cast<int>(std::lround(c.height * units_.y)));
}

void TemplateDialog::PlaceControls() {
  units_ = DialogUnitsOf(font());
  // Widen the x unit until every text fits its control.
  for (const auto& [c, w] : placed_) {
    int needed = NeededWidth(*c, w);
    // A 50-pixel text in a control 20 units wide raises x to 2.5 for the whole dialog, which keeps
    // columns aligned. The width test also prevents a division by zero.
    if (c->width > 0 && needed > 0)
      units_.x = std::max(units_.x, static_cast<double>(needed) / c->width);
  }
  for (const auto& [c, w] : placed_) {
    QRect r = TemplateRect(*c);
    if (c->kind == "icon") {
      // An icon keeps its pixel size whatever the units are, centred across its cell and level
      // with the cell's top.
      r = QRect(r.center().x() - kIconPixels / 2, r.top(), kIconPixels,
                kIconPixels);
    } else if (c->kind != "groupbox" && c->kind != "edit") {
      // A text taller than its cell grows about the cell's middle.
      int needed = w->sizeHint().height();
      if (IsButton(*c)) needed = w->fontMetrics().height() + 4;
      if (needed > r.height()) {
        // A 12-pixel cell that needs 18 starts 3 pixels higher. setTop leaves the bottom edge in
        // place, so the height is set after it and adds the other 3 below.
        r.setTop(r.top() - (needed - r.height()) / 2);
        r.setHeight(needed);
      }
    }
    w->setGeometry(r);
  }
  setFixedSize(static_cast<int>(std::lround(template_.width * units_.x)),
               static_cast<int>(std::lround(template_.height * units_.y)));
  // The template's position is relative to the owner's client area.
  if (QWidget* owner = parentWidget()) {
    // A dialog is a window of its own, so move takes screen coordinates and the owner's origin has
    // to be mapped first.
    move(owner->mapToGlobal(QPoint(0, 0)) +
         QPoint(static_cast<int>(std::lround(template_.x * units_.x)),
                static_cast<int>(std::lround(template_.y * units_.y))));
  }
}

QWidget* TemplateDialog::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

}  // namespace orikan::shell
