// TemplateDialog: a modal dialog built from a dialog template of the
// resources: its controls at their template positions (dialog units turned
// into pixels from the dialog's font), in template order for Tab.
// Button 1 is OK and button 2 cancel; other buttons reach OnCommand.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QMargins>
#include <QString>
#include <map>
#include <utility>
#include <vector>

#include "shell/resource_data.h"

namespace orikan::shell {

// Pixels per dialog unit, from a font as Windows computes them: x from the
// average width of the Latin letters / 4, y from the character height / 8.
struct DialogUnits {
  double x = 2;
  double y = 2;
};
DialogUnits DialogUnitsOf(const QFont& font);

// The font of every dialog built from a template: a proportional Japanese
// face at a size whose dialog units give every text of the templates the
// room it needs.
QFont DialogFont();

// The window flags of a dialog: a caption with its system menu and close
// box, and the minimize and maximize boxes only when asked for. The flags
// are the whole set (CustomizeWindowHint), so the window system adds none.
Qt::WindowFlags DialogFlags(bool minimize_box = false,
                            bool maximize_box = false);

// `top_left` moved as little as needed for a framed window of `framed`
// pixels to lie wholly within `available` (its top-left corner within it
// when the window is larger).
QPoint KeepOnScreen(QPoint top_left, QSize framed, QRect available);
// The frame's top-left corner for a window of `size` whose frame adds
// `frame` around it, centred over `owner` (a frame rectangle) and kept
// wholly within `available`.
QPoint PlaceOver(QSize size, QMargins frame, QRect owner, QRect available);
// Move `window` over `owner`, wholly on the owner's screen. Before the
// window has a frame of its own, the owner's frame stands for it.
void MoveOver(QWidget* window, const QWidget* owner);

// A group box that draws its caption in its frame: the frame's top line
// runs through the middle of the caption, as the templates' group boxes
// look.
class TemplateGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  TemplateGroupBox(const QString& title, QWidget* parent);
  // The frame and the caption's rectangle, in the box's coordinates.
  QRect FrameRect() const;
  QRect CaptionRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TemplateDialog : public QDialog {
  Q_OBJECT

 public:
  // Build the dialog from `tmpl` in the dialog font: every size is the
  // template's in dialog units of that font.
  TemplateDialog(const DialogTemplate& tmpl, QWidget* parent);

  // The control with template id `id`, or null (ids of -1 are not kept).
  QWidget* Control(int id) const;
  template <class T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  // The pixel sizes in use.
  DialogUnits units() const { return units_; }
  // The template's rectangle of a control, in pixels.
  QRect TemplateRect(const ControlTemplate& control) const;

 protected:
  // Placed at the template's position in the owner's client area (wholly
  // on screen) when shown, so that it follows where the owner is then.
  void showEvent(QShowEvent* event) override;
  // A push button other than 1 and 2 was pressed.
  virtual void OnCommand(int id) { (void)id; }
  // Button 1: the framework's OK handling (accept). Overrides call it last.
  virtual void OnOk() { accept(); }

 private:
  QWidget* MakeControl(const ControlTemplate& control);
  void PlaceControls();

  DialogTemplate template_;
  DialogUnits units_;
  std::map<int, QWidget*> controls_;
  std::vector<std::pair<const ControlTemplate*, QWidget*>> placed_;
};

}  // namespace orikan::shell
