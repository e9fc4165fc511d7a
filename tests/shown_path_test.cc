// Paths on the console: each part as it reads in the locale's encoding, in
// the nearest Shift-JIS text; a part that is no text of it but is
// Shift-JIS keeps its bytes.
#include "engine/core/shown_path.h"

#include <gtest/gtest.h>

#include <string>

namespace orikan {
namespace {

TEST(PathForConsole, EachPartAsItReads) {
  // ロ is 83 8D and グ 83 4F in CP932; ログ in UTF-8 is E3 83 AD E3 82 B0.
  struct Row {
    const char* name;
    const char* codeset;
    std::string path;
    std::string shown;
  } rows[] = {
      {"ASCII", "UTF-8", "./van.log", "./van.log"},
      {"a Japanese folder", "UTF-8", "\u30ED\u30B0/van.log",
       "\x83\x8d\x83\x4f/van.log"},
      {"a character CP932 lacks", "UTF-8", "caf\u00E9.log", "caf?.log"},
      {"both in one part", "UTF-8", "caf\u00E9-\u30ED\u30B0.log",
       "caf?-\x83\x8d\x83\x4f.log"},
      {"absolute, slashes kept", "UTF-8", "/tmp//\u30B0/", "/tmp//\x83\x4f/"},
      {"a Shift-JIS name keeps its bytes", "UTF-8", "\u30ED\u30B0/\x95\x5c.log",
       "\x83\x8d\x83\x4f/\x95\x5c.log"},
      {"a Latin-1 name is neither", "UTF-8", "dir/caf\xe9.log", "dir/caf?.log"},
      {"a cut character of either", "UTF-8", "a\xe3/b", "a?/b"},
      {"UTF-8 that also reads as CP932 is UTF-8", "UTF-8", "\u30ED\u30B0",
       "\x83\x8d\x83\x4f"},
      {"an EUC-JP locale", "EUC-JP", "\xa5\xed\xa5\xb0.log",
       "\x83\x8d\x83\x4f.log"},
      {"empty", "UTF-8", "", ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(PathForConsole(r.path, r.codeset), r.shown) << r.name;
}

}  // namespace
}  // namespace orikan
