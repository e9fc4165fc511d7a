#include "cli/terminal_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/sjis.h"

namespace orikan {

namespace {

// ---- What the signal handlers need: the program's only static state. ----
volatile sig_atomic_t g_interrupts = 0;  // SIGINTs not yet taken as keys
volatile sig_atomic_t g_wake_fd = -1;    // write end of the self-pipe
volatile sig_atomic_t g_tty_fd = -1;     // terminal in raw mode, or -1
volatile sig_atomic_t g_resumed = 0;     // continued after a stop (Ctrl-Z)
volatile sig_atomic_t g_stop_signal = 0; // SIGTERM or SIGHUP that asked to stop
struct termios g_tty_cooked;             // its mode before raw mode
struct termios g_tty_raw;                // and in raw mode

void RestoreTty() {
  const int fd = g_tty_fd;
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &g_tty_cooked);
}

void OnInterrupt(int sig) {
  const int saved_errno = errno;
  if (g_interrupts >= 2) {
    // The third interrupt that nobody took: the run no longer polls, so
    // end the program the ordinary way.
    RestoreTty();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  g_interrupts = g_interrupts + 1;
  const int fd = g_wake_fd;
  if (fd >= 0) {
    const ssize_t n = ::write(fd, "i", 1);
    (void)n;
  }
  errno = saved_errno;
}

// SIGTERM and SIGHUP stop the run as Ctrl-C does (the run sees Ctrl-C at
// its next poll); a second one while stopping ends the program at once.
void OnTerminate(int sig) {
  const int saved_errno = errno;
  if (g_stop_signal != 0) {
    RestoreTty();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  g_stop_signal = sig;
  const int fd = g_wake_fd;
  if (fd >= 0) {
    const ssize_t n = ::write(fd, "t", 1);
    (void)n;
  }
  errno = saved_errno;
}

void OnFatal(int sig) {
  RestoreTty();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnStop(int sig) {
  const int saved_errno = errno;
  RestoreTty();
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);  // stopped here until continued
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
  const int fd = g_tty_fd;
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &g_tty_raw);
  g_resumed = 1;
  errno = saved_errno;
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr int kSignalCount = sizeof(kHandledSignals) / sizeof(int);

void AppendNumber(std::string* out, int64_t n) {
  char buf[24];
  const int len =
      std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(n));
  out->append(buf, static_cast<size_t>(len));
}

bool IsBlank(const std::string& row) {
  return std::all_of(row.begin(), row.end(), [](char c) { return c == ' '; });
}

}  // namespace

// The C locale's ASCII is taken as UTF-8: every terminal of today is, and
// ASCII could show no Japanese at all.
std::string LocaleCodeset() {
  std::string codeset;
  locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc != static_cast<locale_t>(0)) {
    const char* name = ::nl_langinfo_l(CODESET, loc);
    if (name != nullptr) codeset = name;
    ::freelocale(loc);
  }
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII")
    return "UTF-8";
  return codeset;
}

// Turns a screen row (ScreenModel::RowBytes) into text of the output's
// codeset with the program's CP932 decoder.
class TerminalConsole::Decoder {
 public:
  explicit Decoder(const std::string& codeset)
      : utf8_(codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8"),
        decoder_(codeset.c_str()) {
    if (!decoder_.ok() && !utf8_) {
      // A codeset iconv does not know: UTF-8 is the best guess left.
      fallback_ = std::make_unique<sjis::Decoder>("UTF-8");
      utf8_ = true;
    }
  }

  // Decode `row` into *out without its trailing spaces and cut to at most
  // `max_cells` cells, never inside a double-byte character. Returns the
  // cells the text fills.
  int Decode(std::string_view row, int max_cells, std::string* out) {
    out->clear();
    size_t end = row.size();
    while (end > 0 && row[end - 1] == ' ') --end;
    size_t n = 0;
    int cells = 0;
    while (n < end) {
      // In a screen row every lead byte starts a whole pair.
      const int len =
          sjis::IsLead(static_cast<uint8_t>(row[n])) && n + 1 < end ? 2 : 1;
      if (cells + len > max_cells) break;
      n += static_cast<size_t>(len);
      cells += len;
    }
    decoded_.clear();
    sjis::Decoder& decoder = fallback_ ? *fallback_ : decoder_;
    decoder.Reset();
    decoder.Decode(row.substr(0, n), true, &decoded_);
    AppendSafe(decoded_.data(), decoded_.size(), out);
    return cells;
  }

 private:
  // Screen cells hold only graphic characters; as a second guard, control
  // characters never pass into UTF-8 output.
  void AppendSafe(const char* p, size_t n, std::string* out) const {
    if (!utf8_) {
      out->append(p, n);
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = static_cast<uint8_t>(p[i]);
      if (b < 0x20 || b == 0x7F) {
        out->push_back('?');
      } else if (b == 0xC2 && i + 1 < n &&
                 static_cast<uint8_t>(p[i + 1]) < 0xA0) {  // C1 controls
        out->push_back('?');
        ++i;
      } else {
        out->push_back(static_cast<char>(b));
      }
    }
  }

  bool utf8_;
  sjis::Decoder decoder_;
  std::unique_ptr<sjis::Decoder> fallback_;
  std::string decoded_;
};

struct TerminalConsole::Saved {
  struct sigaction actions[kSignalCount];
  bool installed[kSignalCount] = {};
  struct sigaction pipe_action;
  bool pipe_ignored = false;
  int wake_fd = -1;
  int tty_fd = -1;
  struct termios cooked;
};

TerminalConsole::TerminalConsole(const TerminalOptions& options)
    : TerminalConsole(stdout, STDIN_FILENO, options) {}

TerminalConsole::TerminalConsole(std::FILE* out, int in_fd,
                                 const TerminalOptions& options)
    : out_(out),
      in_fd_(in_fd),
      options_(options),
      saved_(std::make_unique<Saved>()) {
  const int out_fd = out_ != nullptr ? ::fileno(out_) : -1;
  switch (options_.mode) {
    case TerminalOptions::Mode::kTerminal:
      terminal_ = true;
      break;
    case TerminalOptions::Mode::kPipe:
      terminal_ = false;
      break;
    case TerminalOptions::Mode::kAuto:
      terminal_ = out_fd >= 0 && ::isatty(out_fd) == 1;
      break;
  }
  // A pipe or file always gets UTF-8; a terminal its locale's codeset.
  decoder_ = std::make_unique<Decoder>(terminal_ ? LocaleCodeset()
                                                 : std::string("UTF-8"));
  if (terminal_) {
    screen().on_scroll_out = [this](const std::string& row) {
      if (scrolled_.empty())
        scrolled_base_ = static_cast<int64_t>(screen().scrolls());
      scrolled_.push_back(row);
    };
    screen().on_bell = [this] { ++pending_bells_; };
  } else {
    screen().on_row_left = [this](const std::string& row) { EmitRow(row); };
  }
  // Keys come from a keyboard, also when the output goes to a file; a
  // keyboard that belongs to a background job is left to the foreground
  // (reading it would stop the program).
  keyboard_ = in_fd_ >= 0 && ::isatty(in_fd_) == 1 &&
              (terminal_ || ::tcgetpgrp(in_fd_) == ::getpgrp());
  if (in_fd_ < 0 || (!terminal_ && !keyboard_))
    input_ended_ = true;  // keys only from SIGINT

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_fd_ = fds[0];
    wake_write_fd_ = fds[1];
  }
  InstallSignals();
  if (keyboard_) EnterRawMode();
}

TerminalConsole::~TerminalConsole() {
  Close();
  RemoveSignals();
  if (wake_read_fd_ >= 0) ::close(wake_read_fd_);
  if (wake_write_fd_ >= 0) ::close(wake_write_fd_);
}

// ---------------------------------------------------------------- signals

void TerminalConsole::InstallSignals() {
  saved_->wake_fd = g_wake_fd;
  g_wake_fd = wake_write_fd_;
  g_interrupts = 0;
  g_stop_signal = 0;
  for (int i = 0; i < kSignalCount; ++i) {
    const int sig = kHandledSignals[i];
    const bool stops = sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
    // Only the terminal's mode needs restoring on the other signals.
    if (!stops && !terminal_ && !keyboard_) continue;
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    if (old.sa_handler == SIG_IGN) continue;  // e.g. nohup, a background job
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = sig == SIGINT                      ? OnInterrupt
                    : sig == SIGTERM || sig == SIGHUP ? OnTerminate
                    : sig == SIGTSTP                  ? OnStop
                                                      : OnFatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (::sigaction(sig, &sa, &saved_->actions[i]) == 0)
      saved_->installed[i] = true;
  }
  if (!terminal_) {
    // A reader that goes away (orikan-cli | head) must not kill the run
    // half-way; the console output is simply dropped.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    saved_->pipe_ignored = ::sigaction(SIGPIPE, &sa, &saved_->pipe_action) == 0;
  }
  signals_installed_ = true;
}

void TerminalConsole::RemoveSignals() {
  if (!signals_installed_) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (saved_->installed[i])
      ::sigaction(kHandledSignals[i], &saved_->actions[i], nullptr);
  }
  if (saved_->pipe_ignored) ::sigaction(SIGPIPE, &saved_->pipe_action, nullptr);
  g_wake_fd = saved_->wake_fd;
  signals_installed_ = false;
}

void TerminalConsole::EnterRawMode() {
  struct termios cooked;
  if (::tcgetattr(in_fd_, &cooked) != 0) return;
  struct termios raw = cooked;
  // Keys one by one and unechoed. ISIG stays on: Ctrl-C arrives as SIGINT
  // (key 3), and a run that stopped polling can still be interrupted.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  saved_->cooked = cooked;
  saved_->tty_fd = g_tty_fd;
  g_tty_cooked = cooked;
  g_tty_raw = raw;
  g_tty_fd = in_fd_;
  static const bool at_exit_registered = (std::atexit(RestoreTty), true);
  (void)at_exit_registered;
  if (::tcsetattr(in_fd_, TCSANOW, &raw) != 0) {
    g_tty_fd = saved_->tty_fd;
    return;
  }
  raw_ = true;
}

void TerminalConsole::LeaveRawMode() {
  if (!raw_) return;
  ::tcsetattr(in_fd_, TCSANOW, &saved_->cooked);
  g_tty_fd = saved_->tty_fd;
  raw_ = false;
}

// ------------------------------------------------------------------ input

void TerminalConsole::TakeInterrupts() {
  if (wake_read_fd_ < 0) return;
  char buf[64];
  ssize_t n;
  while ((n = ::read(wake_read_fd_, buf, sizeof(buf))) > 0) {
    for (ssize_t i = 0; i < n; ++i) PushKey(kKeyCtrlC);
  }
  g_interrupts = 0;
}

void TerminalConsole::ReadInput() {
  while (!input_ended_) {
    struct pollfd p = {in_fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if ((p.revents & POLLNVAL) != 0) {
      input_ended_ = true;
      return;
    }
    unsigned char buf[256];
    const ssize_t n = ::read(in_fd_, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      input_ended_ = true;  // end of input counts as a key for WaitKey
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      // An escape sequence (a cursor or function key) is no key press of
      // ours; a lone Esc is.
      if (buf[i] == kKeyEsc && i + 1 < n &&
          (buf[i + 1] == '[' || buf[i + 1] == 'O')) {
        const bool csi = buf[i + 1] == '[';
        i += 2;
        if (csi) {
          while (i < n && !(buf[i] >= 0x40 && buf[i] <= 0x7E)) ++i;
        }
        continue;  // i is on the final byte
      }
      PushKey(buf[i]);
    }
    if (static_cast<size_t>(n) < sizeof(buf)) return;
  }
}

void TerminalConsole::Pump() {
  TakeInterrupts();
  ReadInput();
  if (terminal_ && g_resumed) {
    // The shell wrote to the terminal while we were stopped: our lines are
    // no longer where they were. Go on below, from the cursor's row.
    g_resumed = 0;
    shown_.clear();
    region_top_ = static_cast<int64_t>(screen().scrolls()) + screen().row();
    cursor_line_ = region_top_;
    painted_version_ = screen().version() - 1;  // paint again
  }
  if (terminal_ &&
      NowNs() - last_paint_ns_ >=
          static_cast<int64_t>(options_.repaint_interval_ms) * 1'000'000) {
    PaintIfChanged();
  }
}

bool TerminalConsole::WaitForInput() {
  Flush();
  if (!terminal_ || options_.no_wait || input_ended_ || g_stop_signal != 0)
    return false;
  struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake_read_fd_, POLLIN, 0}};
  ::poll(fds, wake_read_fd_ >= 0 ? 2 : 1, -1);
  return true;
}

// --------------------------------------------------------- terminal mode

int TerminalConsole::ViewRows() const {
  int rows = options_.rows;
  if (rows <= 0) {
    struct winsize ws;
    const int fd = out_ != nullptr ? ::fileno(out_) : -1;
    rows = fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0
               ? ws.ws_row
               : ScreenModel::kRows + 1;
  }
  // One line is kept free so the region never fills the whole window.
  return std::clamp(rows - 1, 1, ScreenModel::kRows);
}

int TerminalConsole::ViewColumns() const {
  int columns = options_.columns;
  if (columns <= 0) {
    struct winsize ws;
    const int fd = out_ != nullptr ? ::fileno(out_) : -1;
    columns = fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0
                  ? ws.ws_col
                  : ScreenModel::kColumns;
  }
  return std::clamp(columns, 2, ScreenModel::kColumns);
}

void TerminalConsole::MoveToLine(int64_t line) {
  const int64_t d = line - cursor_line_;
  if (d != 0) {
    frame_ += "\x1b[";
    AppendNumber(&frame_, d < 0 ? -d : d);
    frame_ += d < 0 ? 'A' : 'B';
  }
  cursor_line_ = line;
}

void TerminalConsole::PaintLine(const std::string& row_bytes, int width) {
  const int cells = decoder_->Decode(row_bytes, width, &text_);
  frame_ += '\r';
  frame_ += text_;
  // Erase the rest, unless the text reached the last column (erasing there
  // would take the last character with it).
  if (cells < width) frame_ += "\x1b[K";
}

void TerminalConsole::PaintIfChanged() {
  if (screen().version() != painted_version_ || pending_bells_ > 0 ||
      !scrolled_.empty()) {
    Paint();
  }
}

void TerminalConsole::Paint() {
  const ScreenModel& model = screen();
  const int64_t scrolls = static_cast<int64_t>(model.scrolls());
  int used = std::max(used_rows_, model.row() + 1);
  for (int r = ScreenModel::kRows - 1; r >= used; --r) {
    if (!model.RowIsBlank(r)) {
      used = r + 1;
      break;
    }
  }
  if (scrolls > 0) used = ScreenModel::kRows;
  used_rows_ = used;
  const int64_t end = scrolls + used;
  const int width = ViewColumns();
  frame_.clear();
  if (pending_bells_ > 0) {
    frame_ += '\a';
    pending_bells_ = 0;
  }
  std::string model_row;
  for (int64_t line = region_top_; line < end; ++line) {
    const std::string* content;
    if (line < scrolls) {
      const int64_t k = line - scrolled_base_;
      static const std::string kBlankRow(ScreenModel::kColumns, ' ');
      content = k >= 0 && k < static_cast<int64_t>(scrolled_.size())
                    ? &scrolled_[static_cast<size_t>(k)]
                    : &kBlankRow;  // not reached: every such row is kept
    } else {
      model_row = model.RowBytes(static_cast<int>(line - scrolls));
      content = &model_row;
    }
    const int64_t index = line - region_top_;
    if (index < static_cast<int64_t>(shown_.size())) {
      std::string& shown = shown_[static_cast<size_t>(index)];
      if (shown == *content) continue;
      MoveToLine(line);
      PaintLine(*content, width);
      shown = *content;
    } else {
      if (!shown_.empty()) {
        MoveToLine(line - 1);
        frame_ += '\n';  // PaintLine starts with CR
      }
      cursor_line_ = line;
      PaintLine(*content, width);
      shown_.push_back(*content);
    }
  }
  // Lines that no longer fit the window stay above as they are.
  const int64_t top = std::max(region_top_, end - ViewRows());
  if (top > region_top_) {
    const int64_t drop = std::min<int64_t>(top - region_top_,
                                           static_cast<int64_t>(shown_.size()));
    shown_.erase(shown_.begin(), shown_.begin() + drop);
    region_top_ = top;
  }
  scrolled_.clear();
  scrolled_base_ = scrolls;
  if (!shown_.empty()) {
    const int64_t last = region_top_ + static_cast<int64_t>(shown_.size()) - 1;
    MoveToLine(std::clamp<int64_t>(scrolls + model.row(), region_top_, last));
    frame_ += "\x1b[";
    AppendNumber(&frame_, std::min(model.column() + 1, width));
    frame_ += 'G';
  }
  painted_version_ = model.version();
  last_paint_ns_ = NowNs();
  if (!frame_.empty() && out_ != nullptr) {
    std::fwrite(frame_.data(), 1, frame_.size(), out_);
    std::fflush(out_);
  }
}

void TerminalConsole::ParkCursor() {
  if (shown_.empty()) return;
  frame_.clear();
  const int64_t last = region_top_ + static_cast<int64_t>(shown_.size()) - 1;
  MoveToLine(last);
  if (IsBlank(shown_.back())) {
    // An empty last line is where whatever follows may write.
    frame_ += '\r';
    region_top_ = last;
  } else {
    frame_ += "\r\n";
    region_top_ = last + 1;
  }
  shown_.clear();
  cursor_line_ = region_top_;
  if (out_ != nullptr) {
    std::fwrite(frame_.data(), 1, frame_.size(), out_);
    std::fflush(out_);
  }
}

// ------------------------------------------------------------- pipe mode

void TerminalConsole::WriteOut(const std::string& text) {
  if (out_ != nullptr && !text.empty())
    std::fwrite(text.data(), 1, text.size(), out_);
}

void TerminalConsole::EmitRow(const std::string& row_bytes) {
  std::string text;
  decoder_->Decode(row_bytes, ScreenModel::kColumns, &text);
  if (row_open_) {
    // The row's beginning is out already (Flush): finish that line.
    if (text.compare(0, row_written_.size(), row_written_) == 0) {
      WriteOut(text.substr(row_written_.size()) + "\n");
    } else {
      WriteOut("\n" + text + "\n");
    }
  } else if (row_written_.empty() || text != row_written_) {
    WriteOut(text + "\n");
  }
  row_written_.clear();
  row_open_ = false;
}

void TerminalConsole::Flush() {
  if (terminal_) {
    PaintIfChanged();
    return;
  }
  std::string text;
  decoder_->Decode(screen().RowBytes(screen().row()), ScreenModel::kColumns,
                   &text);
  if (!text.empty() && text != row_written_) {
    if (row_open_ && text.compare(0, row_written_.size(), row_written_) == 0) {
      WriteOut(text.substr(row_written_.size()));
    } else {
      WriteOut((row_open_ ? "\n" : "") + text);
    }
    row_written_ = text;
    row_open_ = true;
  }
  if (out_ != nullptr) std::fflush(out_);
}

void TerminalConsole::Close() {
  if (terminal_) {
    PaintIfChanged();
    ParkCursor();
  } else {
    Flush();
    if (row_open_) {
      WriteOut("\n");
      row_open_ = false;
    }
    if (out_ != nullptr) std::fflush(out_);
  }
  LeaveRawMode();
}

bool TerminalConsole::StopRequested() const { return g_stop_signal != 0; }

int TerminalConsole::StopSignal() const { return g_stop_signal; }

}  // namespace orikan
