// RunOptionsDialog: the dialog "EDIT" that confirms the options of a run:
// output path, today's log and the six run flags; its caption shows the
// session log. Edit (OK) hands the options to the run, Quit goes back.
#pragma once

#include <cstdint>

#include "shell/shell_state.h"
#include "shell/template_dialog.h"

namespace orikan::shell {

// Control ids of the dialog.
inline constexpr int kOutputPathEdit = 111;
inline constexpr int kTodayLogEdit = 112;
inline constexpr int kFirstFlagBox = 121;
inline constexpr int kLastFlagBox = 126;
inline constexpr int kEditButton = 1;
inline constexpr int kQuitButton = 2;
inline constexpr int kHelpButton = 102;
// Longest text the two edits give to the run, in native bytes: the text is
// read with a buffer of 255 bytes, its terminator included.
inline constexpr int kEditLimit = 254;

// Check the box of every set bit i (control first_id + i); other boxes stay
// as they are. last_id is lowered to first_id + 15 when higher.
void SetCheckBoxes(const TemplateDialog& dialog, uint16_t flags, int first_id,
                   int last_id);
// The flags of the checked boxes among first_id..last_id (bit i for
// control first_id + i); last_id as for SetCheckBoxes.
uint16_t GetCheckBoxes(const TemplateDialog& dialog, int first_id, int last_id);

class RunOptionsDialog : public TemplateDialog {
  Q_OBJECT

 public:
  // Build from "EDIT" and set it up from `state` (caption from Logfile,
  // flags from CheckBox, empty texts of the record from the settings).
  // REQUIRES: the resources hold the template "EDIT".
  RunOptionsDialog(ShellState& state, QWidget* parent);

 protected:
  // Edit: record the boxes and texts, set the run's output path and today's
  // log, remember the flags in the settings, close with OK.
  void OnOk() override;
  // Help (102): the dialog "HELP", modal, over this one.
  void OnCommand(int id) override;

 private:
  void SetUp();

  ShellState& state_;
};

}  // namespace orikan::shell
