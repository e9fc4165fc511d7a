/*
 * Fills entries 0 to 2 of three parallel tables, where one index selects a section's title, skip
 * count and file name.
 */
#include "engine/core/vars.h"

#include "engine/texts_core.h"

namespace orikan {

Vars::Vars() {
  title_table[0] = text::kMainTitle;
  title_table[1] = text::kMailTitle;
  title_table[2] = text::kOltTitle;
  title_skip_lines[0] = 17;
  title_skip_lines[1] = 10;
  title_skip_lines[2] = 10;
  section_file_name[0] = "main.log";
  section_file_name[1] = "mail.log";
  section_file_name[2] = "olttmp.$$$";
}

}  // namespace orikan
