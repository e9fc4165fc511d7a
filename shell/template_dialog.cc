#include "shell/template_dialog.h"

#include <qdrawutil.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

namespace orikan::shell {

namespace {

constexpr char kLatinLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kIconPixels = 32;
// The dialog font: IPA's proportional Gothic (installed with the program's
// console font) at the size whose dialog units (2 x 1.75 pixels) give the
// templates' texts their room.
constexpr char kDialogFamily[] = "IPAPGothic";
constexpr int kDialogFontPixels = 13;

bool IsText(const ControlTemplate& c) {
  return c.kind == "static" || c.kind == "ctext";
}
bool IsButton(const ControlTemplate& c) {
  return c.kind == "pushbutton" || c.kind == "defpushbutton";
}

// The margins a window's frame adds, as far as the window system has told.
QMargins FrameMargins(const QWidget* w) {
  const QRect inner = w->geometry();
  const QRect outer = w->frameGeometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(),
                  outer.bottom() - inner.bottom());
}

QSize Framed(QSize size, QMargins frame) { return size.grownBy(frame); }

QRect AvailableFor(const QWidget* w) {
  const QScreen* screen = w->screen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

QFont DialogFont() {
  QFont font(QString::fromLatin1(kDialogFamily));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kDialogFontPixels);
  return font;
}

Qt::WindowFlags DialogFlags(bool minimize_box, bool maximize_box) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (minimize_box) flags |= Qt::WindowMinimizeButtonHint;
  if (maximize_box) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

QPoint KeepOnScreen(QPoint top_left, QSize framed, QRect available) {
  if (available.isEmpty()) return top_left;
  int x = std::min(top_left.x(), available.right() + 1 - framed.width());
  int y = std::min(top_left.y(), available.bottom() + 1 - framed.height());
  return QPoint(std::max(x, available.left()), std::max(y, available.top()));
}

QPoint PlaceOver(QSize size, QMargins frame, QRect owner, QRect available) {
  const QSize framed = Framed(size, frame);
  const QPoint centred = owner.center() + QPoint(1, 1) -
                         QPoint(framed.width() / 2, framed.height() / 2);
  return KeepOnScreen(centred, framed, available);
}

void MoveOver(QWidget* window, const QWidget* owner) {
  if (!owner) return;
  // Until it is shown, the window's frame is not known: the owner's, from
  // the same window manager, stands for it.
  const QMargins frame =
      window->isVisible() ? FrameMargins(window) : FrameMargins(owner);
  window->move(PlaceOver(window->size(), frame, owner->frameGeometry(),
                         AvailableFor(owner)));
}

TemplateGroupBox::TemplateGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent) {}

QRect TemplateGroupBox::FrameRect() const {
  const int top = fontMetrics().height() / 2;
  return QRect(0, top, width(), height() - top);
}

QRect TemplateGroupBox::CaptionRect() const {
  const QFontMetrics metrics = fontMetrics();
  // One average character in from the frame's left, a space either side.
  const int indent = static_cast<int>(std::lround(DialogUnitsOf(font()).x * 4));
  const int pad = metrics.horizontalAdvance(QLatin1Char(' ')) / 2 + 1;
  return QRect(indent, 0, metrics.horizontalAdvance(title()) + 2 * pad,
               metrics.height());
}

void TemplateGroupBox::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  // An etched frame, and the caption over its top line on the dialog's
  // ground.
  qDrawShadeRect(&painter, FrameRect(), palette(), true, 1, 0);
  const QRect caption = CaptionRect();
  painter.fillRect(caption, palette().window());
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                      QPalette::WindowText));
  painter.drawText(caption, Qt::AlignCenter, title());
}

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
  setWindowFlags(DialogFlags(tmpl.style.contains("minimizebox"),
                             tmpl.style.contains("maximizebox")));
  setFont(DialogFont());
  QWidget* previous_stop = nullptr;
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
    auto* box = new TemplateGroupBox(c.text, this);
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
  // One conversion for every template: the dialog font's units.
  units_ = DialogUnitsOf(font());
  for (const auto& [c, w] : placed_) {
    QRect r = TemplateRect(*c);
    if (c->kind == "icon") {
      r = QRect(r.center().x() - kIconPixels / 2, r.top(), kIconPixels,
                kIconPixels);
    } else if (c->kind != "groupbox" && c->kind != "edit") {
      // A text taller than its cell grows about the cell's middle.
      int needed = w->sizeHint().height();
      if (IsButton(*c)) needed = w->fontMetrics().height() + 4;
      if (needed > r.height()) {
        r.setTop(r.top() - (needed - r.height()) / 2);
        r.setHeight(needed);
      }
    }
    w->setGeometry(r);
  }
  setFixedSize(static_cast<int>(std::lround(template_.width * units_.x)),
               static_cast<int>(std::lround(template_.height * units_.y)));
}

void TemplateDialog::showEvent(QShowEvent* event) {
  // The template's position is relative to the owner's client area, taken
  // where the owner is now (not where it was when the dialog was made).
  if (QWidget* owner = parentWidget(); owner && !event->spontaneous()) {
    const QPoint offset(static_cast<int>(std::lround(template_.x * units_.x)),
                        static_cast<int>(std::lround(template_.y * units_.y)));
    const QMargins frame = FrameMargins(owner);
    // A main window's client area begins below its menu bar.
    QPoint client = owner->mapToGlobal(QPoint(0, 0));
    if (auto* main = qobject_cast<QMainWindow*>(owner);
        main && main->menuWidget())
      client.ry() += main->menuWidget()->height();
    move(KeepOnScreen(client + offset, Framed(size(), frame),
                      AvailableFor(owner)));
  }
  QDialog::showEvent(event);
}

QWidget* TemplateDialog::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

}  // namespace orikan::shell
