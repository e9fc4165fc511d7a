#include "engine/control/olt_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/short_text.h"
#include "engine/control/talk_formatter.h"
#include "engine/io/text_file.h"

namespace orikan {

// The bytes of olttmp.$$$ on their way to the edition, in a ring of
// kRing bytes made once (a writer waits for room), so memory stays flat
// however far the edition falls behind.
class OltEditionAhead::Pipe {
 public:
  Pipe() : ring_(kRing) {}
  // The side that writes olttmp.$$$.
  void Push(const char* bytes, size_t n) {
    std::unique_lock lock(mutex_);
    while (n > 0) {
      room_.wait(lock, [&] { return held_ < kRing || given_up_ || ended_; });
      if (given_up_ || ended_) return;
      const size_t at = (start_ + held_) % kRing;
      const size_t take = std::min({n, kRing - held_, kRing - at});
      std::copy_n(bytes, take, ring_.data() + at);
      held_ += take;
      bytes += take;
      n -= take;
      ready_.notify_one();
    }
  }
  // No byte follows; `whole`: every byte written reached the pipe.
  void End(bool whole) {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
    broken_ = !whole;
    ready_.notify_one();
  }
  // The edition's side: up to n bytes; 0 at the end, -1 when the input
  // is not whole or the edition gave up.
  long Pull(char* out, size_t n) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return held_ > 0 || ended_ || given_up_; });
    if (given_up_) return -1;
    if (held_ == 0) return broken_ ? -1 : 0;
    const size_t take = std::min({n, held_, kRing - start_});
    std::copy_n(ring_.data() + start_, take, out);
    start_ = (start_ + take) % kRing;
    held_ -= take;
    room_.notify_one();
    return static_cast<long>(take);
  }
  void GiveUp() {
    std::lock_guard lock(mutex_);
    given_up_ = true;
    room_.notify_all();
    ready_.notify_all();
  }

 private:
  static constexpr size_t kRing = 256 * 1024;
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable ready_;
  std::vector<char> ring_;
  size_t start_ = 0;  // the oldest byte held
  size_t held_ = 0;
  bool ended_ = false;
  bool broken_ = false;
  bool given_up_ = false;
};

// olttmp.$$$ as the run writes it: each write that succeeds goes on to the
// pipe as well; a failed write or a file dropped unclosed leaves the
// edition's input broken.
class OltEditionAhead::TapFile : public File {
 public:
  TapFile(std::unique_ptr<File> base, std::shared_ptr<Pipe> pipe)
      : base_(std::move(base)), pipe_(std::move(pipe)) {}
  ~TapFile() override { pipe_->End(false); }
  long Read(char* buf, size_t n) override { return base_->Read(buf, n); }
  bool Write(const char* buf, size_t n) override {
    if (!base_->Write(buf, n)) {
      pipe_->End(false);
      return false;
    }
    pipe_->Push(buf, n);
    return true;
  }
  bool Close() override {
    const bool closed = base_->Close();
    pipe_->End(closed);
    return closed;
  }

 private:
  std::unique_ptr<File> base_;
  std::shared_ptr<Pipe> pipe_;
};

// The edition's input: the pipe read as a file.
class OltEditionAhead::PipeFile : public File {
 public:
  explicit PipeFile(std::shared_ptr<Pipe> pipe) : pipe_(std::move(pipe)) {}
  long Read(char* buf, size_t n) override { return pipe_->Pull(buf, n); }
  bool Write(const char*, size_t) override { return false; }
  bool Close() override { return true; }

 private:
  std::shared_ptr<Pipe> pipe_;
};

namespace {

// The edition's lines, into the edited file and the lines for today's log.
class AheadSink : public TalkFormatter::Sink {
 public:
  AheadSink(TextFile& edited, TextFile* today)
      : edited_(edited), today_(today) {}
  void WriteLine(std::string_view line) override {
    edited_.WriteLine(line);
    if (today_ != nullptr) today_->WriteLine(line);
  }

 private:
  TextFile& edited_;
  TextFile* today_;
};

}  // namespace

OltEditionAhead::OltEditionAhead(Job job)
    : job_(std::move(job)), pipe_(std::make_shared<Pipe>()) {}

std::unique_ptr<OltEditionAhead> OltEditionAhead::Start(Env& env, Job job) {
  if (!env.WorksAhead()) return nullptr;
  std::unique_ptr<OltEditionAhead> ahead(new OltEditionAhead(std::move(job)));
  int error = 0;
  ahead->edited_ = env.OpenNameless(ahead->job_.directory, &error);
  if (!ahead->edited_) return nullptr;
  if (ahead->job_.today) {
    ahead->today_ = env.OpenNameless(ahead->job_.directory, &error);
    if (!ahead->today_) return nullptr;
  }
  OltEditionAhead* a = ahead.get();
  if (!a->worker_.Start(env, [a](std::stop_token stop) { return a->Work(stop); }))
    return nullptr;
  return ahead;
}

OltEditionAhead::~OltEditionAhead() {
  pipe_->GiveUp();  // a wait for bytes or for room ends at once
  worker_.Stop();
}

std::unique_ptr<File> OltEditionAhead::Tap(std::unique_ptr<File> file) {
  return std::make_unique<TapFile>(std::move(file), pipe_);
}

bool OltEditionAhead::Finish() { return worker_.Finish(); }

bool OltEditionAhead::NameEdition(std::string_view path) {
  int error = 0;
  if (!edited_ || !edited_->Link(path, &error)) return false;
  std::unique_ptr<File> edited = std::move(edited_);
  return edited->Close();
}

File* OltEditionAhead::TodayLines() {
  if (!today_ || !today_->Rewind()) return nullptr;
  return today_.get();
}

bool OltEditionAhead::Work(std::stop_token stop) {
  // However the edition ends, nothing waits for it any more: what is still
  // written to olttmp.$$$ is not passed on.
  struct Done {
    Pipe& pipe;
    ~Done() { pipe.GiveUp(); }
  } done{*pipe_};
  try {
    TextFile in;
    in.Adopt(std::make_unique<PipeFile>(pipe_), "olttmp.$$$", OpenMode::kRead);
    TextFile edited;
    TextFile today;
    edited.Adopt(std::move(edited_), "olttmp2.$$$", OpenMode::kCreateTemp);
    if (today_) today.Adopt(std::move(today_), "today", OpenMode::kCreateTemp);
    BeginEdition(in, edited, job_.separator_line);
    AheadSink sink(edited, job_.today ? &today : nullptr);
    TalkFormatter formatter(in, sink, nullptr);
    while (!formatter.AtEnd()) {
      if (stop.stop_requested()) return false;
      formatter.FormatTalkLine();
      shown_ = true;  // every step shows the count
    }
    count_ = formatter.edited_line_count();
    edited_ = edited.Release();  // flushed, kept open to be named
    if (job_.today) today_ = today.Release();
    return edited_ != nullptr && (!job_.today || today_ != nullptr);
  } catch (const IoFailure&) {
    return false;  // the edition is made at its turn
  }
}

}  // namespace orikan
