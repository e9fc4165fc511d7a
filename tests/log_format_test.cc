// SniffLog: the signatures of files that are no session log and their near
// misses, the NUL-byte share, and what makes a log one saved as UTF-8.
#include "engine/core/log_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "tests/testlib/sjis.h"

namespace orikan {
namespace {

using testing::Sjis;

// `prefix` followed by `total` - prefix.size() bytes of ASCII lines.
std::string Padded(std::string prefix, size_t total = 1024) {
  while (prefix.size() < total) prefix += "line of text\r\n";
  // The 14-byte filler line rarely lands on `total`, so the tail is cut: 74 repeats give 1036
  // bytes, trimmed to 1024. The exact length matters to the rows that count NUL bytes per hundred.
  // A prefix longer than `total` would be shortened too.
  prefix.resize(total);
  return prefix;
}

// A tar header: the member's name, then "ustar" and what follows it at 257.
std::string Tar(std::string_view magic) {
  std::string h = "member.txt";
  // Filling with NULs puts `magic` at offset 257. Each header then holds 495 NULs in 1536 bytes,
  // far above the NUL share limit, so the tar rows also need the signature to be tested first.
  h.resize(257, '\0');
  h += magic;
  h.resize(512, '\0');
  return h + Padded("", 1024);
}

// A Windows program's start: "MZ", the offset of its PE header at 0x3C and,
// when that lies in the first KiB, `at_pe` there.
std::string WindowsExe(uint32_t pe_offset, std::string_view at_pe) {
  std::string h = "MZ";
  // The filler is 'x' and not NUL, so that it adds nothing to the NUL share.
  h.resize(0x3C, 'x');
  // Lowest byte first: 0x80 becomes 80 00 00 00, while 0x01808080 becomes 80 80 80 01 and holds no
  // NUL at all.
  for (int i = 0; i < 4; ++i)
    h += static_cast<char>((pe_offset >> (8 * i)) & 0xFF);
  // An offset beyond the first KiB is only recorded; growing the string to 0x01808080 would take
  // about 25 MB. An offset below 0x40 would make the resize cut into the field just written.
  if (pe_offset < 1024) {
    h.resize(pe_offset, 'x');
    h += at_pe;
  }
  return Padded(h);
}

// ASCII text as UTF-16 (little-endian) without a byte order mark.
std::string Utf16(std::string_view ascii) {
  std::string out;
  // The braces pick the initializer-list constructor, giving the character and a NUL; parentheses
  // would mean `c` copies of NUL. Half of the result is NUL bytes.
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

TEST(SniffLog, KnownFormatsAreNoSessionLog) {
  using K = LogFormat;
  // Some literals are split because a hex escape would swallow the next character: E after \x7F
  // and 7 after \xFD are hex digits. Likewise \0 followed by 00 would become a single octal
  // escape. Passing a length to std::string keeps NULs at which a plain literal would end.
  struct Row {
    const char* name;
    std::string head;
    LogFormat::Kind kind;
  } rows[] = {
      {"ELF",
       Padded("\x7F"
              "ELF\x02\x01\x01"),
       K::kElf},
      {"Windows program", WindowsExe(0x80, std::string("PE\0\0", 4)),
       K::kWindowsExe},
      {"Java class", Padded("\xCA\xFE\xBA\xBE\x00\x00\x00\x34"), K::kJavaClass},
      {"ZIP", Padded("PK\x03\x04\x14\x00"), K::kZip},
      {"empty ZIP", Padded("PK\x05\x06"), K::kZip},
      {"spanned ZIP", Padded("PK\x07\x08"), K::kZip},
      {"gzip", Padded("\x1F\x8B\x08\x00"), K::kGzip},
      {"bzip2", Padded("BZh91AY&SY"), K::kBzip2},
      {"empty bzip2", Padded("BZh9\x17\x72\x45\x38\x50\x90"), K::kBzip2},
      {"xz",
       Padded(std::string("\xFD"
                          "7zXZ\0\0",
                          7)),
       K::kXz},
      {"zstd", Padded("\x28\xB5\x2F\xFD"), K::kZstd},
      {"7z", Padded("7z\xBC\xAF\x27\x1C"), K::k7z},
      {"RAR 4", Padded(std::string("Rar!\x1A\x07\0", 7)), K::kRar},
      {"RAR 5", Padded(std::string("Rar!\x1A\x07\x01\0", 8)), K::kRar},
      {"POSIX tar",
       Tar(std::string("ustar\0"
                       "00",
                       8)),
       K::kTar},
      {"GNU tar", Tar(std::string("ustar  \0", 8)), K::kTar},
      {"PDF", Padded("%PDF-1.4\n"), K::kPdf},
      {"old Office", Padded("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), K::kOffice},
      {"SQLite", Padded(std::string("SQLite format 3\0", 16)), K::kSqlite},
      {"PNG", Padded("\x89PNG\r\n\x1A\n"), K::kPng},
      {"JPEG", Padded("\xFF\xD8\xFF\xE0"), K::kJpeg},
      {"GIF 87a", Padded("GIF87a"), K::kGif},
      {"GIF 89a", Padded("GIF89a"), K::kGif},
      {"UTF-16 LE",
       Padded("\xFF\xFE"
              "P\0C\0"),
       K::kUtf16},
      {"UTF-16 BE", Padded("\xFE\xFF\0P\0C"), K::kUtf16},
      {"a signature decides before the NUL share",
       std::string("\x1F\x8B\x08\0\0\0\0\0", 8), K::kGzip},
      {"NUL bytes, 2 in 100", std::string(2, '\0') + Padded("", 98),
       K::kNulBytes},
      {"UTF-16 text without a mark", Utf16(Padded("PC-VAN\r\n", 512)),
       K::kNulBytes},
      {"NUL bytes after a UTF-8 mark",
       "\xEF\xBB\xBF" + std::string(100, '\0') + Padded("", 100), K::kNulBytes},
  };
  // The set stores views, so the text behind `what` must outlive `f`, which dies with each
  // iteration. Rows sharing a kind, such as the three ZIP ones, must add one entry between them.
  // The final count relies on enumerators without gaps from kUtf8 to kNulBytes: a kind added in
  // that range fails the test until a row covers it.
  std::set<std::string_view> texts;
  for (const Row& r : rows) {
    const LogFormat f = SniffLog(r.head, true);
    EXPECT_EQ(f.kind, r.kind) << r.name;
    EXPECT_FALSE(f.IsSessionLog()) << r.name;
    EXPECT_FALSE(f.what.empty()) << r.name;
    texts.insert(f.what);
  }
  // One text per kind, each telling it apart from the others.
  EXPECT_EQ(texts.size(), LogFormat::kNulBytes - LogFormat::kUtf8);
}

// Shift-JIS is the fallback, given even to empty and pure ASCII heads. With the NUL rows of the
// test above, the share limit is pinned between 1 in 100, still a log, and 2 in 100, no longer
// one.
TEST(SniffLog, NearMissesAreSessionLogs) {
  struct Row {
    const char* name;
    std::string head;
  } rows[] = {
      {"empty", ""},
      {"ASCII only", Padded("PC-VAN\r\n")},
      {"Shift-JIS text",
       Padded(Sjis("ＰＣ－ＶＡＮ　表示ソ\r\n") + "\xB1\xDD\r\n")},
      {"MZ as text", Padded("MZ is how this line begins\r\n")},
      {"MZ whose PE offset points at text", WindowsExe(0x80, "PEPE")},
      {"MZ whose PE offset is past the head", WindowsExe(0x01808080, "")},
      {"PK as text", Padded("PKG list\r\n")},
      {"BZh and a digit as text", Padded("BZh9 is a line\r\n")},
      {"BZh without a digit", Padded("BZhx1AY&SY")},
      {"GIF as text", Padded("GIF88a is no version\r\n")},
      {"PDF without its dash", Padded("%PDF\r\n")},
      {"Rar! as text", Padded("Rar! said the lion\r\n")},
      {"SQLite as text", Padded("SQLite format 3 is a file\r\n")},
      {"ustar one byte early",
       Padded(std::string(256, 'x') + "ustar" + std::string(1, '\0'))},
      {"ustar followed by a letter", Padded(std::string(257, 'x') + "ustarx")},
      {"half a gzip signature", Padded("\x1F\x8B")},
      {"NUL bytes, 1 in 100", std::string(1, '\0') + Padded("", 99)},
      {"one NUL in a short log", std::string(1, '\0') + Padded("", 100)},
  };
  for (const Row& r : rows) {
    const LogFormat f = SniffLog(r.head, true);
    EXPECT_EQ(f.kind, LogFormat::kShiftJis) << r.name;
    EXPECT_TRUE(f.what.empty()) << r.name;
  }
}

// A byte order mark is enough by itself, even before invalid bytes. Without one, the head must be
// valid UTF-8 and hold at least one complete multibyte sequence; ASCII followed by a cut sequence
// does not qualify.
TEST(SniffLog, LogsSavedAsUtf8) {
  // The Japanese text of a log line in UTF-8, as iconv -t UTF-8 writes it.
  const std::string japanese =
      Padded("PC-VAN  ＮＥＣ パソコン通信サービス\r\n");
  // Japanese, then あ (E3 81 82) cut after two of its bytes.
  std::string cut = japanese + "あ";
  cut.resize(cut.size() - 1);
  // `whole` says that the head is the entire file. When false, a sequence broken off at the end
  // may continue in later bytes and is forgiven; when true, it is an error. The Shift-JIS bytes of
  // 縺 are E3 81, the same as the start of あ, but the filler's "l" follows where a continuation
  // byte is due.
  struct Row {
    const char* name;
    std::string head;
    bool whole;
    LogFormat::Kind kind;
  } rows[] = {
      {"Japanese in UTF-8", japanese, true, LogFormat::kUtf8},
      {"a byte order mark, ASCII after it", Padded("\xEF\xBB\xBFPC-VAN"), true,
       LogFormat::kUtf8},
      {"a byte order mark alone", "\xEF\xBB\xBF", true, LogFormat::kUtf8},
      {"a byte order mark, then bytes that are not UTF-8",
       Padded("\xEF\xBB\xBF\x82\xA0"), true, LogFormat::kUtf8},
      {"a sequence cut at the end of the head", cut, false, LogFormat::kUtf8},
      {"the same, the file's end", cut, true, LogFormat::kShiftJis},
      {"only a cut sequence", Padded("", 100) + "\xE3\x81", false,
       LogFormat::kShiftJis},
      {"UTF-8, then a Shift-JIS pair", japanese + Sjis("表"), true,
       LogFormat::kShiftJis},
      {"Shift-JIS that starts like UTF-8", Padded(Sjis("縺")), true,
       LogFormat::kShiftJis},
      {"an overlong form", Padded("a\xC0\xAF"), true, LogFormat::kShiftJis},
      {"an encoded surrogate", Padded("a\xED\xA0\x80"), true,
       LogFormat::kShiftJis},
      {"half-width kana in Shift-JIS", Padded("\xB1\xB2\xB3"), true,
       LogFormat::kShiftJis},
  };
  for (const Row& r : rows)
    EXPECT_EQ(SniffLog(r.head, r.whole).kind, r.kind) << r.name;
}

}  // namespace
}  // namespace orikan
