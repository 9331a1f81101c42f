// Other programs and the desktop on Win32: CreateProcessW with a quoted
// command line (no shell, no window), and ShellExecuteW "open".
#pragma once

#include <atomic>
#include "platform/platform.h"

namespace kelvo {

// Finds a program named without a folder beside the running program or on
// PATH, starts it with its error stream captured and waits for it, pumping.
class Win32ProgramRunner : public ProgramRunner {
 public:
  ProgramOutcome Run(const std::string& program, const std::vector<std::string>& args, int timeoutMs,
                     MessagePump& pump, const std::atomic<bool>& stop) override;
};

class ShellDesktopOpener : public DesktopOpener {
 public:
  bool OpenUrl(const std::string& url) override;
  bool OpenFile(const std::string& path) override;
};

}  // namespace kelvo
