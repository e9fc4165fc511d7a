#include "engine/io/worker.h"

#include <system_error>
#include <utility>

namespace orikan {

bool Worker::Start(const Env& env, std::function<bool(std::stop_token)> work) {
  if (!env.WorksAhead()) return false;
  try {
    thread_ = std::jthread([this, work = std::move(work)](std::stop_token stop) {
      complete_ = work(stop);
    });
  } catch (const std::system_error&) {
    return false;  // no thread to be had: the run does the work itself
  }
  started_ = true;
  return true;
}

bool Worker::Finish() {
  if (thread_.joinable()) thread_.join();
  return started_ && complete_;
}

void Worker::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

}  // namespace orikan
