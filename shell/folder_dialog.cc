/*
 * Asks for one folder, typed into a field or picked from a file dialog, and closes with OK only
 * when that folder can be used. Typed text, the check on OK and the picker's starting point all go
 * through the same resolution against the log file, so what is checked is the folder a run would
 * use. A refusal shows a message inside the dialog and leaves it open. The caller reads the result
 * after the dialog has been accepted.
 */
#include "shell/folder_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/native_names.h"
#include "shell/resource_data.h"
#include "shell/template_dialog.h"

namespace orikan::shell {

namespace {

constexpr int kTextLimit = 255;  // the one-line input's 256-byte buffer
// Wide enough for a path of some length and the message below it.
constexpr int kMinimumWidth = 420;

// The button texts of the one-line input's template (ids 1 and 2).
QString InputButton(int id) {
  std::optional<DialogTemplate> tmpl = LoadDialogTemplate(kInputDialog);
  const ControlTemplate* c = tmpl ? tmpl->Control(id) : nullptr;
  return c ? c->text : QString();
}

// The folder a run of `log_file` uses for `text`.
QString Resolved(const QString& text, std::string_view log_file) {
  return ShownName(BesideLog(log_file, NativeName(text)));
}

}  // namespace

// Returns the message to show, or an empty string when the folder will do. Empty text passes
// without a look at the disk, so an accepted value may be empty.
QString FolderProblem(const QString& text, std::string_view log_file) {
  if (text.isEmpty()) return QString();
  const QString path = Resolved(text, log_file);
  const QFileInfo info(path);
  // For the message only: a relative entry is shown in full, and "/logs/../out" reads as "/out".
  const QString shown =
      QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
  // The order matters: a missing path also fails isDir(), and would be reported as not being a
  // folder.
  if (!info.exists()) return LoadString("folder_missing").arg(shown);
  if (!info.isDir()) return LoadString("folder_not_folder").arg(shown);
  if (!info.isWritable()) return LoadString("folder_not_writable").arg(shown);
  return QString();
}

// Keeps its own copy of the log's name, since later checks and the picker resolve against it. The
// widgets belong to their Qt parents and need no delete.
FolderDialog::FolderDialog(const QString& caption, const QString& prompt,
                           const ShortText& value, std::string log_file,
                           QWidget* parent)
    : QDialog(parent, DialogFlags()), log_file_(std::move(log_file)) {
  setObjectName("FolderDialog");
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(prompt, this);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);

  auto* row = new QHBoxLayout;
  edit_ = new QLineEdit(ShownName(value.view()), this);
  edit_->setObjectName("FolderEdit");
  edit_->setValidator(new NativeNameValidator(kTextLimit, edit_));
  label->setBuddy(edit_);
  browse_ = new QPushButton(LoadString("folder_browse"), this);
  browse_->setObjectName("BrowseButton");
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then open the
  // picker instead of pressing OK.
  browse_->setAutoDefault(false);
  row->addWidget(edit_, 1);
  row->addWidget(browse_);
  layout->addLayout(row);

  message_ = new QLabel(this);
  message_->setObjectName("FolderMessage");
  // The message quotes a path; left to guess the format, the label could take a folder name with
  // tags in it for markup.
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  QPalette warning = message_->palette();
  warning.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
  message_->setPalette(warning);
  message_->hide();
  layout->addWidget(message_);

  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(InputButton(1));
  buttons->button(QDialogButtonBox::Cancel)->setText(InputButton(2));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &FolderDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FolderDialog::reject);
  connect(browse_, &QPushButton::clicked, this, &FolderDialog::Browse);
  // A new text makes the old message stale.
  connect(edit_, &QLineEdit::textEdited, message_, &QLabel::hide);
  setMinimumWidth(kMinimumWidth);
}

// Gives the text as entered, not the resolved path, so a relative folder stays relative.
ShortText FolderDialog::Value() const {
  return ShortText(NativeName(edit_->text()));
}

void FolderDialog::accept() {
  const QString problem = FolderProblem(edit_->text(), log_file_);
  if (problem.isEmpty()) {
    QDialog::accept();
    return;
  }
  ShowMessage(problem);
  edit_->setFocus();
}

void FolderDialog::ShowMessage(const QString& text) {
  message_->setText(text);
  message_->show();
  // Room for the message's lines at the dialog's width.
  layout()->activate();
  // The wrapped message needs a height that depends on the width. The dialog only grows here, so a
  // size the user enlarged is kept.
  resize(width(), std::max(height(), layout()->totalHeightForWidth(width())));
}

void FolderDialog::Browse() {
  QFileDialog picker(this, windowTitle());
  picker.setWindowFlags(DialogFlags());
  picker.setOption(QFileDialog::DontUseNativeDialog);
  picker.setOption(QFileDialog::ShowDirsOnly);
  picker.setFileMode(QFileDialog::Directory);
  picker.setAcceptMode(QFileDialog::AcceptOpen);
  picker.setLabelText(QFileDialog::Accept, InputButton(1));
  picker.setLabelText(QFileDialog::Reject, InputButton(2));
  // Start where the typed folder is, else in the log's folder.
  QFileInfo typed(Resolved(edit_->text(), log_file_));
  QFileInfo log_folder(Resolved(QStringLiteral("."), log_file_));
  if (!edit_->text().isEmpty() && typed.isDir())
    picker.setDirectory(typed.absoluteFilePath());
  else if (log_folder.isDir())
    picker.setDirectory(log_folder.absoluteFilePath());
  // Cancelling leaves both the field and any message as they were.
  if (picker.exec() != QDialog::Accepted) return;
  const QStringList chosen = picker.selectedFiles();
  if (chosen.isEmpty()) return;
  QString folder = QDir::toNativeSeparators(chosen.first());
  int pos = 0;
  // setText() does not consult the validator, so the picked path is tested here first; a refused
  // one leaves the old text in place.
  if (edit_->validator()->validate(folder, pos) != QValidator::Acceptable) {
    ShowMessage(LoadString("folder_too_long"));
    return;
  }
  edit_->setText(folder);
  // textEdited fires only for the user's own edits, not for setText(), so the old message has to
  // be hidden here.
  message_->hide();
}

}  // namespace orikan::shell
