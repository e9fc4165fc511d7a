// TalkFormatter: turns the raw OLT talk that the OLT section copied into
// olttmp.$$$ into readable minutes, one step at a time. It holds the state
// that lives across the steps of one edition and nothing else.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/counter.h"
#include "engine/core/short_text.h"
#include "engine/io/text_file.h"

namespace orikan {

// The edition's start: an empty line, `separator_line` and an empty line
// at the top of `out`, and the two top lines of olttmp.$$$ (an empty line
// and the separator line) read past in `in`.
void BeginEdition(TextFile& in, TextFile& out, std::string_view separator_line);

class TalkFormatter {
 public:
  // Receives every line the formatter writes (the run's two-target writer:
  // the edited file and, when configured, today's log).
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void WriteLine(std::string_view line) = 0;
  };

  // `input` is open for reading, past its two top lines. `console` shows the
  // running count of input lines in place (its cursor stands right after a
  // 5-column field when the edition starts), holding it back as it holds
  // the line numbers; null when the count is not shown (IgnoreEditionNo).
  // The formatter does not own any of them.
  TalkFormatter(TextFile& input, Sink& output, CountingConsole* console)
      : input_(input), output_(output), console_(console) {}
  // A count held back is written while its field still exists.
  ~TalkFormatter() {
    if (console_ != nullptr) console_->Settle();
  }
  TalkFormatter(const TalkFormatter&) = delete;
  TalkFormatter& operator=(const TalkFormatter&) = delete;

  // Whether the input is at its end: the edition runs steps until it is.
  bool AtEnd() { return input_.AtEnd(); }

  // One step (FormatTalkLine): reads one or more input lines and writes
  // zero or more lines to the sink. Every block copy also ends at the end of
  // the input, so a step always returns. Read failures throw IoFailure.
  void FormatTalkLine();

  int64_t edited_line_count() const { return edited_line_count_; }

 private:
  // Positions in line_ (1-based, 0 when absent), found once per step.
  struct Marks {
    int notice = 0;
    int open = 0;
    int close = 0;
  };

  void CountedRead();
  void DirectRead();
  void Write(std::string_view line) { output_.WriteLine(line); }

  // A line the OLT section added: it begins with a backquote.
  bool IsMarkerLine() const { return line_.At(1) == '`'; }
  bool IsDroppedHostText() const;
  bool IsChannelStatusLine() const;
  bool IsUserListHeader() const;
  Marks FindMarks() const;
  void RemoveFront(int count, Marks& m);
  void TrimSpeakerBrackets(Marks& m);
  bool IsWantedNotice(const Marks& m) const;
  void CopyStatusBlock();
  void CopyUserList();
  void WriteWrapped();

  TextFile& input_;
  Sink& output_;
  CountingConsole* console_;

  ShortText line_;                 // the current talk line
  int64_t edited_line_count_ = 1;  // input lines read by the counted read, +1
  CounterField count_field_;       // the count as last written
  ShortText prev_talk_line_;       // last ordinary talk line, for repeats
  bool in_user_list_ = false;      // a channel user list was just copied
};

}  // namespace orikan
