/*
 * Start packs the job and its end into one closure and hands it to Loop through job_ under the
 * mutex. When the job returns or throws, the closure posts the end through the feedback, and only
 * there is running_ cleared.
 */
#include "app/device_worker.h"

#include <exception>

#include "app/window_feedback.h"

namespace kelvo::app {

// thread_ is declared last, so the mutex, the condition and the flag exist before Loop uses them.
DeviceWorker::DeviceWorker(WindowFeedback& feedback) : feedback_(feedback), thread_([this] { Loop(); }) {}

DeviceWorker::~DeviceWorker() { Stop(); }

bool DeviceWorker::Start(std::string name, std::function<void()> job, std::function<void()> ended) {
  if (Busy() || name.empty()) return false;
  running_ = std::move(name);
  std::lock_guard<std::mutex> lock(mutex_);
  job_ = [this, job = std::move(job), ended = std::move(ended)] {
    std::string failure;
    try {
      job();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // After everything the job told: the window hears of the end last.
    feedback_.Post([this, ended, failure] {
      // Cleared before `ended` runs, so that `ended` can start the next operation.
      running_.clear();
      if (!failure.empty()) feedback_.ShowBox(failure);
      if (ended) ended();
    });
  };
  wake_.notify_one();
  return true;
}

void DeviceWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void DeviceWorker::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || job_; });
      if (stopping_) return;  // an operation not yet begun is not begun any more
      job = std::move(job_);
      // A moved-from function may still test as set, which would wake the loop again.
      job_ = nullptr;
    }
    job();
  }
}

}  // namespace kelvo::app
