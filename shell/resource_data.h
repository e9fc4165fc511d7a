// The program's resources, kept as data files compiled into the program:
// menu 100, the accelerator table "ACCEL", dialog templates, the strings of
// the shell and the icon "ORIKANICON".
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orikan::shell {

struct MenuItem {
  QString text;  // with "&" mnemonics; "\t" separates the shortcut hint
  int id = 0;
  bool separator = false;
};
struct MenuPopup {
  QString text;
  std::vector<MenuItem> items;
};
struct MenuResource {
  int id = 0;
  std::vector<MenuPopup> popups;
};

struct Accelerator {
  QChar key;  // the character, as the table writes it
  bool alt = false;
  int id = 0;  // the command it sends
};

// One control of a dialog template; positions in dialog units.
struct ControlTemplate {
  int id = -1;
  QString kind;  // edit, autocheckbox, pushbutton, defpushbutton, groupbox,
                 // static, ctext, icon
  QString text;
  int x = 0, y = 0, width = 0, height = 0;
  QStringList style;
  bool HasStyle(const char* name) const { return style.contains(name); }
};
struct DialogTemplate {
  QString name;
  QString caption;
  int x = 0, y = 0, width = 0, height = 0;
  QStringList style;
  std::vector<ControlTemplate> controls;  // template order = tab order
  const ControlTemplate* Control(int id) const;
};

// The names of the resources the shell loads.
inline constexpr int kMainMenu = 100;             // the menu bar
inline constexpr char kAccelerators[] = "ACCEL";  // its shortcuts
inline constexpr char kProgramIcon[] = "ORIKANICON";
inline constexpr char kOpenDialog[] = "32512";   // File Open's texts
inline constexpr char kInputDialog[] = "32514";  // a one-line input's
inline constexpr char kAboutDialog[] = "ABOUT";
inline constexpr char kRunOptionsDialog[] = "EDIT";  // before a run
inline constexpr char kRunOptionsHelp[] = "HELP";    // its Help button's

// Menu resource `id`; an empty menu when there is none of that number.
MenuResource LoadMenuResource(int id);
// The accelerator table `name`; empty when there is none.
std::vector<Accelerator> LoadAccelerators(const QString& name);
// The dialog template `name`; nullopt when the resources hold none.
std::optional<DialogTemplate> LoadDialogTemplate(const QString& name);
// A string of the shell's string table; empty when unknown.
QString LoadString(const QString& key);
// The icon `name` (case-insensitive, as resource names are); a null icon
// when there is none.
QIcon LoadIcon(const QString& name);

}  // namespace orikan::shell
