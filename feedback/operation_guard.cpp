/*
 * Lets one operation hold the guard at a time; a scope that was refused says so in the status
 * text.
 */
#include "feedback/operation_guard.h"

namespace kelvo {

std::string BusyText(const std::string& running) {
  return "Busy: " + running + " is still running, please wait.";
}

OperationScope::OperationScope(OperationGuard& guard, Feedback& form, std::string name)
    : guard_(guard), granted_(guard.TryBegin(std::move(name))) {
  if (!granted_) form.SetStatusText(BusyText(guard.Current()));
}

OperationScope::~OperationScope() {
  // A refused scope must leave the running operation's name in place.
  if (granted_) guard_.End();
}

}  // namespace kelvo
