// The window's side of the platform: message pumping inside device waits and
// handing URLs and documents to the desktop.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace kelvo::app {

// Dispatches the pending window events inside a wait. Handlers run inside
// this call and may wait (and pump) themselves; the nesting is bounded so
// that a burst of nested waits cannot exhaust the stack.
class QtMessagePump : public MessagePump {
 public:
  void PumpMessages() override;
  int Depth() const { return depth_; }
  static constexpr int kMaxDepth = 16;
  // Runs before every dispatch (the window flushes its batched memo text).
  std::function<void()> beforeDispatch;

 private:
  int depth_ = 0;
};

// QDesktopServices: the browser for URLs, the associated program for files.
class QtDesktopOpener : public DesktopOpener {
 public:
  bool OpenUrl(const std::string& url) override;
  bool OpenFile(const std::string& path) override;
};

}  // namespace kelvo::app
