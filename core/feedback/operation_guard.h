// One device operation at a time: a second one is refused while the first
// runs, and the refusal comes back as an OperationResult (Refused, the
// running operation's name as its detail; BusyText says it in words).
#pragma once

#include <string>
#include <utility>

#include "feedback/operation_result.h"

namespace kelvo {

// Keeps a second device operation from starting while one runs.
class OperationGuard {
 public:
  bool Busy() const { return !current_.empty(); }
  const std::string& Current() const { return current_; }
  bool TryBegin(std::string name) {
    if (Busy()) return false;
    current_ = std::move(name);
    return true;
  }
  void End() { current_.clear(); }

 private:
  std::string current_;
};

// Holds the guard for one operation, when no other holds it.
class OperationScope {
 public:
  OperationScope(OperationGuard& guard, std::string name);
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
  bool Granted() const { return granted_; }
  explicit operator bool() const { return granted_; }

 private:
  OperationGuard& guard_;
  bool granted_;
};

std::string BusyText(const std::string& running);

// Runs one device operation under the guard: `body` when no other operation
// runs; otherwise nothing, and the result says Refused with the running
// operation's name as its detail. Every operation
// of the core (and every click handler that wraps one) goes through here,
// so the window, the command line and the tests meet the same guard.
template <class Result, class Body>
Result Guarded(OperationGuard& guard, std::string name, Body&& body) {
  OperationScope scope(guard, std::move(name));
  if (!scope) {
    Result refused;
    refused.outcome = Outcome::Refused;
    refused.detail = guard.Current();
    return refused;
  }
  return body();
}

}  // namespace kelvo
