// Starts programs with QProcess from an argument list (no shell is involved,
// so any file name is passed as data) and waits for them while pumping.
#pragma once

#include <atomic>
#include "platform/platform.h"

namespace kelvo {

class QtProgramRunner : public ProgramRunner {
 public:
  ProgramOutcome Run(const std::string& program, const std::vector<std::string>& args,
                     int timeoutMs, MessagePump& pump, const std::atomic<bool>& stop) override;
  // The program runs from here on; several started ones run side by side.
  std::unique_ptr<StartedProgram> Start(const std::string& program,
                                        const std::vector<std::string>& args) override;
};

// Opens URLs and documents with the desktop's handler (xdg-open), detached.
class XdgDesktopOpener : public DesktopOpener {
 public:
  bool OpenUrl(const std::string& url) override;
  bool OpenFile(const std::string& path) override;
};

}  // namespace kelvo
