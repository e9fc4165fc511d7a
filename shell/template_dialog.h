// TemplateDialog: a modal dialog built from a dialog template of the
// resources: its controls at their template positions (dialog units turned
// into pixels from the dialog's font), in template order for Tab.
// Button 1 is OK and button 2 cancel; other buttons reach OnCommand.
#pragma once

#include <QDialog>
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

class TemplateDialog : public QDialog {
  Q_OBJECT

 public:
  // Build the dialog from `tmpl`. When its texts need more room than the
  // font's dialog units give, the x unit is widened so that no text is cut.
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
