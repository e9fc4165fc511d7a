// Fuzz entry point: the HTML page of an output file holding arbitrary bytes.
//
// Input: byte 0 chooses the chunk size the file is fed in (1 to 256 bytes);
// the rest is the file. The page is written to a temporary file (under
// /dev/shm when there is one) and read back.
// Beyond crashes, sanitizer reports and hangs, it checks what must hold
// whatever the file holds: the page is UTF-8 with no control byte but LF,
// every "<" begins one of the page's own tags (no byte of the file became
// markup), and there is one line anchor per line of the file, in order.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/core/html_page.h"
#include "engine/io/text_file.h"
#include "platform/env.h"
#include "platform/sjis.h"

namespace {

std::string PagePath() {
  const char* base = std::getenv("TMPDIR");
  struct stat st;
  if (base == nullptr || *base == '\0')
    base = ::stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
  return std::string(base) + "/orikan-fuzz-html-" +
         std::to_string(::getpid()) + ".html";
}

// The lines of `file` by the pages' rule: CR LF, a lone CR and a lone LF
// each end one; a last line without an end is a line.
int64_t CountLines(std::string_view file) {
  int64_t lines = 0;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r' || file[i] == '\n') {
      ++lines;
      if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
    }
  }
  if (!file.empty() && file.back() != '\r' && file.back() != '\n') ++lines;
  return lines;
}

// The tags a page is made of: every "<" in it begins one of these.
constexpr std::string_view kTags[] = {
    "<!DOCTYPE html>", "<html lang=\"ja\">", "</html>", "<head>", "</head>",
    "<meta ", "<title>", "</title>", "<link rel=\"stylesheet\"", "<body>",
    "</body>", "<header>", "</header>", "<nav class=\"", "</nav>", "<h1>",
    "</h1>", "<h2>", "</h2>", "<p class=\"", "<p>", "</p>", "<main>",
    "</main>", "<footer>", "</footer>", "<section id=\"b", "</section>",
    "<pre>", "<pre class=\"lead\">", "</pre>", "<span id=\"L", "<span>",
    "</span>", "<a href=\"#", "<a href=\"index.html\">", "</a>",
};

void Fail(const char* what) {
  std::fprintf(stderr, "orikan fuzz html: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = static_cast<size_t>(data[0]) + 1;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  static const std::string path = PagePath();

  struct NoSink : orikan::html::LineSplitter::Sink {
    void BeginLine(int64_t, const std::string*, int64_t) override {}
    void Text(std::string_view) override {}
    void EndLine() override {}
  } none;
  orikan::html::LineSplitter counter(none);
  counter.Feed(file);
  counter.Finish();
  if (counter.stats().lines != CountLines(file)) Fail("lines miscounted");
  {
    orikan::TextFile out;
    if (!out.Open(*orikan::DefaultEnv(), path, orikan::OpenMode::kCreateTemp))
      Fail("cannot write the page");
    orikan::html::PageWriter page(out, "FUZZ.LOG", "forum", "a <title> & more",
                                  counter.stats());
    for (size_t i = 0; i < file.size(); i += chunk)
      page.Add(file.substr(i, chunk));
    page.Finish();
    out.Close();
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string html = s.str();
  ::unlink(path.c_str());

  int64_t anchors = 0;
  for (size_t i = 0; i < html.size();) {
    const auto c = static_cast<unsigned char>(html[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) Fail("a control byte");
    if (c == '<') {
      bool known = false;
      for (std::string_view tag : kTags)
        known = known || html.compare(i, tag.size(), tag) == 0;
      if (!known) Fail("a '<' that begins no tag of the page");
      if (html.compare(i, 10, "<span id=\"") == 0) {
        ++anchors;
        const std::string want = "<span id=\"L" + std::to_string(anchors) + "\"";
        if (html.compare(i, want.size(), want) != 0) Fail("anchors out of order");
      }
    }
    size_t n = 1;
    if (c >= 0x80) {
      if (orikan::sjis::ReadUtf8Sequence(std::string_view(html).substr(i), &n) !=
          orikan::sjis::Utf8Sequence::kValid)
        Fail("not UTF-8");
      if (c == 0xC2 && static_cast<unsigned char>(html[i + 1]) < 0xA0)
        Fail("a C1 control");
    }
    i += n;
  }
  if (anchors != counter.stats().lines) Fail("not one anchor per line");
  return 0;
}
