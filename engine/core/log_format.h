// What a file given as the session log is, judged from its first bytes: a
// session log as captured (Shift-JIS), one saved as UTF-8, or a file of a
// known binary format that is no session log at all.
#pragma once

#include <cstddef>
#include <string_view>

namespace orikan {

// The bytes the judgement reads at most: the file's first 64 KiB.
inline constexpr size_t kLogHeadBytes = 64 * 1024;

struct LogFormat {
  enum Kind {
    kShiftJis,  // a session log as captured (or ASCII only)
    kUtf8,      // a session log saved as UTF-8
    // No session log:
    kElf,
    kWindowsExe,
    kJavaClass,
    kZip,
    kGzip,
    kBzip2,
    kXz,
    kZstd,
    k7z,
    kRar,
    kTar,
    kPdf,
    kOffice,  // an OLE2 compound file: .doc, .xls, .ppt
    kSqlite,
    kPng,
    kJpeg,
    kGif,
    kUtf16,     // a UTF-16 byte order mark
    kNulBytes,  // NUL bytes in more than one byte in a hundred
  };
  Kind kind = kShiftJis;
  // What a file that is no session log looks like, in CP932 ("ZIP
  // アーカイブ"); empty for a session log.
  std::string_view what;

  bool IsSessionLog() const { return kind == kShiftJis || kind == kUtf8; }
};

// Judge `head`, the file's first bytes (at most kLogHeadBytes of them;
// `whole`: they are the whole file), in this order:
// - the signature of a known format at its start (tar's at byte 257);
// - NUL bytes in more than one byte in a hundred: kNulBytes;
// - a UTF-8 byte order mark at its start: kUtf8;
// - bytes above 0x7F, all in well-formed UTF-8 sequences with at least one
//   whole one (a sequence cut by the end of `head` counts unless `whole`):
//   kUtf8;
// - anything else: kShiftJis.
LogFormat SniffLog(std::string_view head, bool whole);

}  // namespace orikan
