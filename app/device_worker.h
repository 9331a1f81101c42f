// The device worker: one thread that owns the serial port and runs the
// window's device and file operations, one at a time. The window's thread
// starts an operation and hears when it has ended; what the operation tells
// meanwhile reaches the window through WindowFeedback, in order, and the end
// comes after all of it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace kelvo::app {

class WindowFeedback;

// The worker's message pump: the window's events are the window thread's
// own, so a wait pumps nothing. Tests hook in here to act at a point of an
// operation (`atPump` runs on the worker at every pump).
class WorkerPump : public MessagePump {
 public:
  void PumpMessages() override {
    if (atPump) atPump();
  }
  std::function<void()> atPump;
};

class DeviceWorker {
 public:
  explicit DeviceWorker(WindowFeedback& feedback);
  ~DeviceWorker();
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;

  // On the window's thread. Runs `job` on the worker and then `ended` on the
  // window's thread; false (nothing runs) while another operation runs.
  bool Start(std::string name, std::function<void()> job, std::function<void()> ended);
  // The operation that runs, empty when none (the window's thread).
  const std::string& Running() const { return running_; }
  bool Busy() const { return !running_.empty(); }
  // Lets the operation that runs end and the thread stop; the window's
  // thread waits for it.
  void Stop();

 private:
  void Loop();

  WindowFeedback& feedback_;
  std::string running_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kelvo::app
