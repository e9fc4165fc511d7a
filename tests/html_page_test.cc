// The HTML archive's text rules: separator lines and their times, escaping,
// and the line splitting a page is made of, over any chunking of a file.
#include "engine/core/html_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orikan::html {
namespace {

std::string Separator(const std::string& time16) {
  return "*" + std::string(27, '-') + "  " + time16 + "  " +
         std::string(27, '-') + "*";
}

TEST(HtmlSeparatorTest, TimesOfSeparatorLines) {
  struct Row {
    std::string line;
    const char* time;  // null: no separator line
  } rows[] = {
      {Separator("1995.10. 6 07:05"), "1995-10-06 07:05"},
      {Separator("2001. 1. 1 00:00"), "2001-01-01 00:00"},
      {Separator("1999.12.31 23:59"), "1999-12-31 23:59"},
      // The time of a file whose stamp could not be read.
      {Separator("1980. 0. 0 00:00"), "1980-00-00 00:00"},
      {Separator("1995.13. 6 07:05"), nullptr},
      {Separator("1995.10. 6 24:05"), nullptr},
      {Separator("1995.10. x 07:05"), nullptr},
      {Separator("1995.10.   07:05"), nullptr},
      {Separator("1995-10- 6 07:05"), nullptr},
      {Separator("1995.10. 6 07:05") + " ", nullptr},
      {Separator("1995.10. 6 07:05").substr(1), nullptr},
      {"=" + Separator("1995.10. 6 07:05").substr(1), nullptr},
      {"", nullptr},
  };
  for (const Row& r : rows) {
    std::string time;
    EXPECT_EQ(SeparatorTime(r.line, &time), r.time != nullptr) << r.line;
    if (r.time != nullptr) {
      EXPECT_EQ(time, r.time) << r.line;
    }
  }
}

TEST(HtmlEscapeTest, MarkupAndControlsBecomeText) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"<script>alert('x')</script>",
       "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a & b \"c\" </a>", "a &amp; b &quot;c&quot; &lt;/a&gt;"},
      {"&amp;", "&amp;amp;"},
      {std::string("\x00\x01\t\x1b\x1f", 5), "\u2400\u2401\u2409\u241b\u241f"},
      {"\x7f", "\u2421"},
      {"\xC2\x80 \xC2\x9F \xC2\xA0", "\uFFFD \uFFFD \xC2\xA0"},  // C1, NBSP
      {"日本語　テキスト", "日本語　テキスト"},
      {"", ""},
  };
  for (const Row& r : rows) {
    std::string out = "kept:";
    AppendEscaped(r.in, &out);
    EXPECT_EQ(out, "kept:" + r.out) << r.in;
  }
  std::string decoded;
  // A pair CP932 lacks, a byte that begins nothing, a lead byte at the end.
  AppendDecodedEscaped("\x85\x40<\x80\x82\xa0\x82", &decoded);
  EXPECT_EQ(decoded, "\u3013&lt;\uFFFD\u3042\uFFFD");
  EXPECT_EQ(HrefName("MY SIG.LOG.html"), "MY%20SIG.LOG.html");
}

// What the splitter told its sink, as text: "1:text" for a line, "1#b2@t:"
// for a line that begins block 2 of time t.
struct Recorder : LineSplitter::Sink {
  std::vector<std::string> lines;
  void BeginLine(int64_t number, const std::string* time,
                 int64_t block) override {
    std::string head = std::to_string(number);
    if (time != nullptr) head += "#b" + std::to_string(block) + "@" + *time;
    lines.push_back(head + ":");
  }
  void Text(std::string_view bytes) override { lines.back().append(bytes); }
  void EndLine() override { lines.back() += "|"; }
};

std::vector<std::string> Split(const std::string& bytes,
                               const std::vector<size_t>& cuts,
                               FileStats* stats = nullptr) {
  Recorder r;
  LineSplitter s(r);
  size_t from = 0;
  for (size_t cut : cuts) {
    s.Feed(std::string_view(bytes).substr(from, cut - from));
    from = cut;
  }
  s.Feed(std::string_view(bytes).substr(from));
  s.Finish();
  if (stats != nullptr) *stats = s.stats();
  return r.lines;
}

TEST(HtmlLineSplitterTest, LinesAndBlocksOverEveryChunking) {
  const std::string a = Separator("1995.10. 6 07:05");
  const std::string b = Separator("1995.10. 7 21:30");
  const std::string t_a = "1995-10-06 07:05", t_b = "1995-10-07 21:30";
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } rows[] = {
      {"line ends", "a\r\nb\rc\nd", {"1:a|", "2:b|", "3:c|", "4:d|"}},
      {"empty lines", "\r\n\r\n\n\r", {"1:|", "2:|", "3:|", "4:|"}},
      {"nothing", "", {}},
      {"runs' headers",
       "\r\n" + a + "\r\nx\r\n\r\n" + a + "\r\n\r\n" + b + "\r\n",
       {"1:|", "2#b1@" + t_a + ":" + a + "|", "3:x|", "4:|",
        "5#b2@" + t_a + ":" + a + "|", "6:|", "7#b3@" + t_b + ":" + b + "|"}},
      {"a separator first in the file", a + "\r\ny",
       {"1#b1@" + t_a + ":" + a + "|", "2:y|"}},
      {"a separator after text is text", "x\r\n" + a + "\r\n",
       {"1:x|", "2:" + a + "|"}},
      {"a longer line is text", "\r\n" + a + "*\r\n",
       {"1:|", "2:" + a + "*|"}},
      {"a long line", std::string(300, 'z'), {"1:" + std::string(300, 'z') + "|"}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Split(r.bytes, {}), r.lines) << r.what;
    // Every way of cutting the bytes in two and in three gives the same.
    for (size_t i = 0; i <= r.bytes.size(); ++i) {
      std::vector<std::string> got = Split(r.bytes, {i});
      ASSERT_EQ(got, r.lines) << r.what << ", cut at " << i;
      for (size_t j = i; j <= r.bytes.size() && r.bytes.size() < 100; ++j)
        ASSERT_EQ(Split(r.bytes, {i, j}), r.lines)
            << r.what << ", cut at " << i << " and " << j;
    }
  }
  FileStats stats;
  Split("\r\n" + a + "\r\nx\r\n\r\n" + a + "\r\n\r\n" + b + "\r\n", {}, &stats);
  EXPECT_EQ(stats.lines, 7);
  EXPECT_EQ(stats.blocks, 3);
  EXPECT_EQ(stats.runs, 2);  // two visits of one run, then another run
  EXPECT_EQ(stats.first, t_a);
  EXPECT_EQ(stats.last, t_b);
}

// Blocks beyond the count a page was planned with are lines of the last.
TEST(HtmlLineSplitterTest, NoMoreBlocksThanPlanned) {
  const std::string a = Separator("1995.10. 6 07:05");
  Recorder r;
  LineSplitter s(r, 1);
  s.Feed("\r\n" + a + "\r\n\r\n" + a + "\r\n");
  s.Finish();
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{"1:|", "2#b1@1995-10-06 07:05:" + a + "|",
                                      "3:|", "4:" + a + "|"}));
}

}  // namespace
}  // namespace orikan::html
