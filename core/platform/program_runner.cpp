/*
 * Gives ProgramRunner its default Start, which stores the call in a DeferredProgram and hands it
 * to the runner's blocking Run once Wait is called.
 */
#include <atomic>
#include "platform/platform.h"

namespace kelvo {
namespace {

// The call, made when its outcome is asked for.
class DeferredProgram : public StartedProgram {
 public:
  DeferredProgram(ProgramRunner& runner, std::string program, std::vector<std::string> args)
      : runner_(runner), program_(std::move(program)), args_(std::move(args)) {}
  ProgramOutcome Wait(int timeoutMs, MessagePump& pump, const std::atomic<bool>& stop) override {
    if (stop) return {ProgramOutcome::Status::Stopped, -1, {}};  // never started
    // The program starts only here, so timeoutMs counts from this call and not from Start.
    return runner_.Run(program_, args_, timeoutMs, pump, stop);
  }

 private:
  // Not owned: the runner must outlive this object.
  ProgramRunner& runner_;
  std::string program_;
  std::vector<std::string> args_;
};

}  // namespace

std::unique_ptr<StartedProgram> ProgramRunner::Start(const std::string& program,
                                                     const std::vector<std::string>& args) {
  return std::make_unique<DeferredProgram>(*this, program, args);
}

}  // namespace kelvo
