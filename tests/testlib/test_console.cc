/*
 * Collects screen output as rows leave the ScreenModel and joins them with the current row when a
 * test asks for the text.
 */
#include "tests/testlib/test_console.h"

#include "tests/testlib/sjis.h"

namespace orikan::testing {

TestConsole::TestConsole() { Reset(); }

void TestConsole::Reset() {
  screen_ = ScreenModel();
  finished_.clear();
  keys_.clear();
  title_.clear();
  waits_ = 0;
  polls_ = 0;
  press_at_ = -1;
  stop_checks_ = 0;
  stop_at_ = -1;
  // Set after screen_ is replaced above, since the new model would otherwise have no callback and
  // finished rows would be lost.
  screen_.on_row_left = [this](const std::string& row) {
    finished_.push_back(row);
  };
}

int TestConsole::PollKey() {
  ++polls_;
  // A scripted press goes before the queue and leaves it untouched.
  if (polls_ == press_at_) return press_key_;
  if (keys_.empty()) return 0;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

std::vector<std::string> TestConsole::Lines() const {
  std::vector<std::string> lines;
  auto add = [&lines](const std::string& row) {
    std::string u = Utf8(row);
    while (!u.empty() && u.back() == ' ') u.pop_back();
    lines.push_back(u);
  };
  for (const std::string& row : finished_) add(row);
  std::string current = screen_.RowBytes(screen_.row());
  add(current);
  // The current row was just added, so back() is valid even with no finished rows.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

std::string TestConsole::Text() const {
  std::string out;
  for (const std::string& line : Lines()) {
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace orikan::testing
