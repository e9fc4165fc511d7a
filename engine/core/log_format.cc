// The judgement of the session log's first bytes, and the run's check with
// it before anything is made.
#include "engine/core/log_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/run.h"
#include "engine/texts_log_format.h"
#include "platform/sjis.h"

namespace orikan {

namespace {

using namespace std::string_view_literals;

struct Signature {
  size_t offset;
  std::string_view bytes;
  LogFormat::Kind kind;
  std::string_view what;
};

// Byte strings that begin (or, for tar, stand at a fixed place in) files of
// these formats and never begin a session log: each holds a control byte or
// a byte no Shift-JIS or UTF-8 text begins with, or text no terminal
// capture starts with.
const Signature kSignatures[] = {
    {0, "\x7F\x45LF"sv, LogFormat::kElf, text::kLooksElf},
    {0, "\xCA\xFE\xBA\xBE"sv, LogFormat::kJavaClass, text::kLooksJavaClass},
    {0, "PK\x03\x04"sv, LogFormat::kZip, text::kLooksZip},
    {0, "PK\x05\x06"sv, LogFormat::kZip, text::kLooksZip},  // empty
    {0, "PK\x07\x08"sv, LogFormat::kZip, text::kLooksZip},  // spanned
    {0, "\x1F\x8B\x08"sv, LogFormat::kGzip, text::kLooksGzip},
    {0, "\xFD\x37zXZ\x00"sv, LogFormat::kXz, text::kLooksXz},
    {0, "\x28\xB5\x2F\xFD"sv, LogFormat::kZstd, text::kLooksZstd},
    {0, "7z\xBC\xAF\x27\x1C"sv, LogFormat::k7z, text::kLooks7z},
    {0, "Rar!\x1A\x07\x00"sv, LogFormat::kRar, text::kLooksRar},
    {0, "Rar!\x1A\x07\x01\x00"sv, LogFormat::kRar, text::kLooksRar},
    {257, "ustar\x00"sv, LogFormat::kTar, text::kLooksTar},    // POSIX
    {257, "ustar  \x00"sv, LogFormat::kTar, text::kLooksTar},  // GNU
    {0, "%PDF-"sv, LogFormat::kPdf, text::kLooksPdf},
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, LogFormat::kOffice,
     text::kLooksOffice},
    {0, "SQLite format 3\x00"sv, LogFormat::kSqlite, text::kLooksSqlite},
    {0, "\x89PNG\r\n\x1A\n"sv, LogFormat::kPng, text::kLooksPng},
    {0, "\xFF\xD8\xFF"sv, LogFormat::kJpeg, text::kLooksJpeg},
    {0, "GIF87a"sv, LogFormat::kGif, text::kLooksGif},
    {0, "GIF89a"sv, LogFormat::kGif, text::kLooksGif},
    {0, "\xFF\xFE"sv, LogFormat::kUtf16, text::kLooksUtf16},
    {0, "\xFE\xFF"sv, LogFormat::kUtf16, text::kLooksUtf16},
};

bool BytesAt(std::string_view head, size_t offset, std::string_view bytes) {
  return head.size() >= offset + bytes.size() &&
         head.compare(offset, bytes.size(), bytes) == 0;
}

uint32_t Le32At(std::string_view head, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(head[offset + static_cast<size_t>(i)]);
  return v;
}

// "MZ" alone is two letters a line may begin with: a Windows program also
// has the offset of its "PE\0\0" header at 0x3C, and that header.
bool IsWindowsExe(std::string_view head) {
  if (!BytesAt(head, 0, "MZ") || head.size() < 0x40) return false;
  const uint32_t pe = Le32At(head, 0x3C);
  return pe >= 0x40 && pe < head.size() && BytesAt(head, pe, "PE\0\0"sv);
}

// "BZh" and a block size digit are text: bzip2 follows them with the magic
// of its first block or of the end of an empty stream.
bool IsBzip2(std::string_view head) {
  return BytesAt(head, 0, "BZh") && head.size() >= 4 && head[3] >= '1' &&
         head[3] <= '9' &&
         (BytesAt(head, 4, "\x31\x41\x59\x26\x53\x59"sv) ||
          BytesAt(head, 4, "\x17\x72\x45\x38\x50\x90"sv));
}

// Bytes above 0x7F, every one of them in a well-formed UTF-8 sequence.
bool IsUtf8Text(std::string_view head, bool whole) {
  bool multi_byte = false;
  size_t i = 0;
  while (i < head.size()) {
    if (static_cast<uint8_t>(head[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    switch (sjis::ReadUtf8Sequence(head.substr(i), &n)) {
      case sjis::Utf8Sequence::kValid:
        multi_byte = true;
        break;
      case sjis::Utf8Sequence::kCut:
        return !whole && multi_byte;  // the file goes on past the head
      case sjis::Utf8Sequence::kInvalid:
        return false;
    }
    i += n;
  }
  return multi_byte;
}

}  // namespace

LogFormat SniffLog(std::string_view head, bool whole) {
  for (const Signature& s : kSignatures) {
    if (BytesAt(head, s.offset, s.bytes)) return LogFormat{s.kind, s.what};
  }
  if (IsWindowsExe(head))
    return LogFormat{LogFormat::kWindowsExe, text::kLooksWindowsExe};
  if (IsBzip2(head)) return LogFormat{LogFormat::kBzip2, text::kLooksBzip2};
  const auto nuls =
      static_cast<size_t>(std::count(head.begin(), head.end(), '\0'));
  if (nuls * 100 > head.size())
    return LogFormat{LogFormat::kNulBytes, text::kLooksNulBytes};
  if (BytesAt(head, 0, "\xEF\xBB\xBF") || IsUtf8Text(head, whole))
    return LogFormat{LogFormat::kUtf8, {}};
  return LogFormat{};
}

void Run::CheckLogFormat() {
  const std::string& log = inputs.log_file;
  int error = 0;
  std::unique_ptr<File> file = env.Open(log, OpenMode::kRead, &error);
  if (!file) {
    // Nothing that can be read at the name: CheckRunFiles says so. A file
    // the system cannot tell about is never taken for a missing one.
    if (error == kIoFileNotFound || error == kIoPathNotFound) return;
    throw MakeIoFailure(error, kPlaceNotOpen, log);
  }
  std::string head(kLogHeadBytes, '\0');
  size_t size = 0;
  bool whole = false;
  while (size < head.size()) {
    const long n = file->Read(head.data() + size, head.size() - size);
    if (n < 0) {
      file->Close();
      throw MakeIoFailure(kIoReadError, kPlaceRead, log);
    }
    if (n == 0) {
      whole = true;
      break;
    }
    size += static_cast<size_t>(n);
  }
  file->Close();
  head.resize(size);

  const LogFormat format = SniffLog(head, whole);
  if (format.kind == LogFormat::kUtf8) log_env_.ReadLogAsUtf8(log);
  if (format.IsSessionLog()) return;
  BeginStopMessage();
  Print("[");
  PrintPath(log);
  Print(text::kNotALogTail);
  Print(format.what);
  PrintLine(text::kNotALogEnd);
  Stop(RunStop::kStopped);
}

}  // namespace orikan
