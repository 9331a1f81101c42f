// What a session that shows nothing and runs no other program is given: a
// port probe, and each unit of a bench (which tells its rows instead).
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "feedback/feedback.h"
#include "platform/platform.h"

namespace kelvo::cli {

// Tells no one; a question is answered No.
class SilentFeedback : public Feedback {
 public:
  void MemoLine(std::string_view) override {}
  void PortMemoLine(std::string_view) override {}
  void ReceiveDump(std::string_view) override {}
  void Notice(std::string_view, std::string_view) override {}
  bool Ask(std::string_view, std::string_view) override { return false; }
  void BarMoved(const ProgressBar&) override {}
};

// Starts no other program.
class NoPrograms : public ProgramRunner {
 public:
  ProgramOutcome Run(const std::string&, const std::vector<std::string>&, int, MessagePump&,
                     const std::atomic<bool>&) override {
    return {ProgramOutcome::Status::NotFound, -1, {}};
  }
};

// Opens no document.
class NoDocuments : public DesktopOpener {
 public:
  bool OpenUrl(const std::string&) override { return false; }
  bool OpenFile(const std::string&) override { return false; }
};

}  // namespace kelvo::cli
