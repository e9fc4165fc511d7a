#include "shell/run_options_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <algorithm>

#include "shell/native_names.h"

namespace orikan::shell {

namespace {

constexpr int kMaxFlagBoxes = 16;

DialogTemplate EditTemplate() {
  std::optional<DialogTemplate> tmpl = LoadDialogTemplate(kRunOptionsDialog);
  return tmpl ? *tmpl : DialogTemplate{};
}

// The edit's text as native bytes. The validator admits only texts that
// have such a form, within the limit.
ShortText EditText(const TemplateDialog& dialog, int id) {
  auto* edit = dialog.ControlAs<QLineEdit>(id);
  return ShortText(NativeName(edit ? edit->text() : QString()));
}

void SetEditText(const TemplateDialog& dialog, int id, const ShortText& text,
                 QObject* owner) {
  auto* edit = dialog.ControlAs<QLineEdit>(id);
  if (!edit) return;
  edit->setValidator(new NativeNameValidator(kEditLimit, owner));
  edit->setText(ShownName(text));
}

}  // namespace

void SetCheckBoxes(const TemplateDialog& dialog, uint16_t flags, int first_id,
                   int last_id) {
  last_id = std::min(last_id, first_id + kMaxFlagBoxes - 1);
  for (int id = first_id; id <= last_id; ++id) {
    if (!(flags & (1u << (id - first_id)))) continue;
    if (auto* box = dialog.ControlAs<QCheckBox>(id)) box->setChecked(true);
  }
}

uint16_t GetCheckBoxes(const TemplateDialog& dialog, int first_id,
                       int last_id) {
  last_id = std::min(last_id, first_id + kMaxFlagBoxes - 1);
  uint16_t flags = 0;
  for (int id = first_id; id <= last_id; ++id) {
    auto* box = dialog.ControlAs<QCheckBox>(id);
    if (box && box->isChecked())
      flags |= static_cast<uint16_t>(1u << (id - first_id));
  }
  return flags;
}

RunOptionsDialog::RunOptionsDialog(ShellState& state, QWidget* parent)
    : TemplateDialog(EditTemplate(), parent), state_(state) {
  SetUp();
}

void RunOptionsDialog::SetUp() {
  // An empty title would be filled in with the application's name by Qt;
  // a blank one shows the empty Logfile as it is.
  const QString caption = ShownName(state_.settings.logfile);
  setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
  RunOptions& options = state_.run_options;
  options.flags = state_.settings.check_box;
  if (options.output_path_text.empty())
    options.output_path_text = state_.settings.output_path;
  if (options.today_log_text.empty())
    options.today_log_text = state_.settings.today_log;
  SetCheckBoxes(*this, options.flags, kFirstFlagBox, kLastFlagBox);
  SetEditText(*this, kOutputPathEdit, options.output_path_text, this);
  SetEditText(*this, kTodayLogEdit, options.today_log_text, this);
}

void RunOptionsDialog::OnOk() {
  RunOptions& options = state_.run_options;
  options.flags = GetCheckBoxes(*this, kFirstFlagBox, kLastFlagBox);
  // All the bytes the edits admit are taken, so a text at the limit reaches
  // the run whole.
  options.output_path_text = EditText(*this, kOutputPathEdit);
  options.today_log_text = EditText(*this, kTodayLogEdit);
  state_.run_output_path = options.output_path_text;
  state_.run_today_log = options.today_log_text;
  state_.settings.check_box = options.flags;
  TemplateDialog::OnOk();
}

void RunOptionsDialog::OnCommand(int id) {
  if (id != kHelpButton) return;
  std::optional<DialogTemplate> help = LoadDialogTemplate(kRunOptionsHelp);
  if (!help) return;  // no such template: nothing to show
  TemplateDialog dialog(*help, this);
  dialog.exec();
}

}  // namespace orikan::shell
