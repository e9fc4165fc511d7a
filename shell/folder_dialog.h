// FolderDialog: the one-line input of a folder for the Option commands
// (the UTF-8 copies', the HTML archive's): the prompt, the folder as typed,
// a button that opens a folder picker, and the check made when it is
// entered: an empty text means none, any other must name an existing
// folder the program may write to (a relative one is taken from the
// session log's folder, as the run takes it). A folder that fails the
// check is refused where it was typed: the dialog says why and stays open
// with the text as it is.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <string_view>

#include "engine/core/short_text.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orikan::shell {

// What is wrong with the folder `text` for a run of `log_file`; empty when
// nothing is (an empty text too).
QString FolderProblem(const QString& text, std::string_view log_file);

class FolderDialog : public QDialog {
  Q_OBJECT

 public:
  // `value` is shown as it is; `log_file` (native bytes) is the session log
  // a relative folder is taken from.
  FolderDialog(const QString& caption, const QString& prompt,
               const ShortText& value, std::string log_file, QWidget* parent);

  // The folder as typed, native bytes.
  ShortText Value() const;

  QLineEdit* edit() const { return edit_; }
  QPushButton* browse_button() const { return browse_; }
  // The line that tells why a folder was refused; hidden until then.
  QLabel* message() const { return message_; }

  // OK: close when the folder passes the check, else say why and stay.
  void accept() override;

 private:
  // The folder picker: Qt's own directory dialog, starting at the folder
  // typed (or the log's), with the standard dialogs' button texts.
  void Browse();
  // Show why the folder is refused, the dialog grown to hold it.
  void ShowMessage(const QString& text);

  std::string log_file_;
  QLineEdit* edit_;
  QPushButton* browse_;
  QLabel* message_;
};

}  // namespace orikan::shell
