#include "feedback/operation_guard.h"

namespace kelvo {

std::string BusyText(const std::string& running) {
  return "Busy: " + running + " is still running, please wait.";
}

OperationScope::OperationScope(OperationGuard& guard, std::string name)
    : guard_(guard), granted_(guard.TryBegin(std::move(name))) {}

OperationScope::~OperationScope() {
  if (granted_) guard_.End();
}

}  // namespace kelvo
