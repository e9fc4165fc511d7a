// The forum section's line rules that need no run state (the short name of
// a forum shown on the console, the reading of the sub-forum menu list) and
// the state it keeps across steps. The section editor is Run::ForumSection.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/short_text.h"

namespace orikan {

// What the forum section keeps across the steps of a visit, and the
// sub-forum menu list as last read.
struct ForumState {
  bool boxed_forum = false;
  int code = 0;  // the visited forum's SectionCode
  struct SubForumMenuCache {
    bool loaded = false;
    int64_t mtime_ns = 0, size = -1;  // the list's stamp when it was read
    std::vector<ShortText> entries;
  } sub_forum_menus;
};

// The forum's name for the console line, from its title: the leading frame
// "＊＊＊＊　" (when the title contains it: its first 10 bytes) and the first
// "　＊＊＊＊" removed, then cut after the first half-width space (empty
// when there is none), at most 22 bytes. `*framed` (when given) tells
// whether the title held the leading frame.
ShortText ForumShortName(std::string_view title, bool* framed = nullptr);

// The entries of a sub-forum menu list held in `bytes`: one per line (a
// line ends at CR, CR LF or LF), each cut to 255 bytes. Comment lines (first
// byte ';') and empty lines are left out: they can never name a menu.
void ParseSubForumMenuList(std::string_view bytes,
                           std::vector<ShortText>& entries);

}  // namespace orikan
