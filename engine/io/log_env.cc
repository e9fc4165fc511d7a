#include "engine/io/log_env.h"

#include <algorithm>
#include <cstring>

#include "platform/sjis.h"

namespace orikan {

namespace {

// The session log saved as UTF-8, read as CP932: the file's bytes go
// through an encoder a 64 KiB chunk at a time, and reads are served from
// what it made. Two fixed buffers, made at the open.
class Utf8LogFile : public File {
 public:
  static constexpr size_t kChunk = 64 * 1024;

  explicit Utf8LogFile(std::unique_ptr<File> raw)
      : raw_(std::move(raw)),
        in_(new char[kChunk]),
        out_(new char[sjis::Encoder::MaxOutput(kChunk)]) {}

  long Read(char* buf, size_t n) override {
    while (pos_ == end_) {
      if (done_) return 0;
      const long got = raw_->Read(in_.get(), kChunk);
      if (got < 0) return -1;
      // The end of the file ends a sequence left unfinished there.
      done_ = got == 0;
      end_ =
          encoder_.Encode(std::string_view(in_.get(), got), done_, out_.get());
      pos_ = 0;
    }
    const size_t k = std::min(n, end_ - pos_);
    std::memcpy(buf, out_.get() + pos_, k);
    pos_ += k;
    return static_cast<long>(k);
  }
  bool Write(const char* /*buf*/, size_t /*n*/) override { return false; }
  bool Close() override { return raw_->Close(); }
  bool Rewind() override {
    if (!raw_->Rewind()) return false;
    encoder_.Reset();
    pos_ = end_ = 0;
    done_ = false;
    return true;
  }

 private:
  std::unique_ptr<File> raw_;
  sjis::Encoder encoder_;
  std::unique_ptr<char[]> in_;
  std::unique_ptr<char[]> out_;
  size_t pos_ = 0;     // next byte of out_ to hand out
  size_t end_ = 0;     // bytes in out_
  bool done_ = false;  // the file's end was read and encoded
};

}  // namespace

std::unique_ptr<File> LogEnv::Open(std::string_view path, OpenMode mode,
                                   int* error) {
  std::unique_ptr<File> file = base_.Open(path, mode, error);
  if (!file || !utf8_ || mode != OpenMode::kRead || path != utf8_log_)
    return file;
  return std::make_unique<Utf8LogFile>(std::move(file));
}

}  // namespace orikan
