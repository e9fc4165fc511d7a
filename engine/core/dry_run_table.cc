// The dry run's table: what a run that wrote nothing would have changed,
// the forums its scan found and the session's time stamp, on the console
// (a pipe gets the same rows as text).
#include <string>
#include <vector>

#include "engine/core/run.h"
#include "engine/prepass/sigscan.h"
#include "engine/texts_dry_run.h"
#include "platform/dry_run_env.h"

namespace orikan {

namespace {

// Right-aligned in `width` columns; "-" for a count that is not known.
std::string Column(int64_t value, size_t width) {
  std::string text = value < 0 ? std::string("-") : std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

constexpr size_t kLinesWidth = 11;
constexpr size_t kBytesWidth = 13;
// The console's last column that a row may use without running onto the
// next one.
constexpr int kLastColumn = 79;

}  // namespace

void Run::PrintDryRunTable() {
  EndLine();
  PrintLine(text::kDryRunHead);
  PrintLine(text::kDryRunColumns);
  const std::vector<DryRunChange> changes = inputs.dry_run->Changes();
  for (const DryRunChange& c : changes) {
    Print("  ");
    Print(c.existed ? text::kDryRunYes : text::kDryRunNo);
    Print(Column(c.lines, kLinesWidth));
    Print(Column(c.bytes, kBytesWidth));
    Print("  ");
    PrintPath(c.path);
    switch (c.kind) {
      case DryRunChange::kReplaced: Print(text::kDryRunAfresh); break;
      case DryRunChange::kDeleted: Print(text::kDryRunDeleted); break;
      case DryRunChange::kRenamed:
        Print(text::kDryRunRenamedFrom);
        PrintPath(c.from);
        break;
      case DryRunChange::kAppended:
      case DryRunChange::kCreated: break;
    }
    EndLine();
  }
  if (changes.empty()) PrintLine(text::kDryRunNone);

  // The forums as the scan listed them: file name and title.
  PrintLine(text::kDryRunForums);
  const size_t dir = v.output_directory.size();
  for (int i = 3; i <= v.title_count; ++i) {
    const ShortText& full = v.section_file_name[i];
    const std::string_view name =
        full.view().substr(std::min<size_t>(dir, full.view().size()));
    Print("  ");
    Print(name);
    for (size_t pad = name.size(); pad < 12; ++pad) Print(" ");
    const ShortText title = DisplayTitle(v.title_table[i]);
    if (console.Column() + 2 + title.size() > kLastColumn) {
      EndLine();
      Print("    ");
    } else {
      Print("  ");
    }
    PrintLine(title);
  }
  if (v.title_count < 3) PrintLine(text::kDryRunNoForums);

  // The time of the separator line, between its two runs of dashes.
  std::string_view sep = v.separator_line.view();
  const size_t first = sep.find("  ");
  const size_t last = sep.rfind("  ");
  Print(text::kDryRunSessionTime);
  if (first != std::string_view::npos && last > first)
    Print(sep.substr(first + 2, last - first - 2));
  EndLine();
}

}  // namespace orikan
