// How a device or file operation ended: one small vocabulary shared by every
// operation, returned to the caller (the window's handlers, the command line,
// the tests). Operations with more to tell derive their result from
// OperationResult.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo {

// How an operation ended. One set for every operation.
enum class Outcome {
  Done,       // it did what was asked
  Refused,    // it did not start: another operation runs, or the input is not acceptable
  NoPort,     // no port was open, or the port could not be opened
  NoAnswer,   // the device did not answer (in time)
  Mismatch,   // the device answered, but not what confirms the request
  Cancelled,  // the user said no, or an abort was requested
  Failed,     // anything else: a file could not be read or written, a step failed
  NoData,     // there was nothing to do (an empty log)
  PortLost,   // the port went away while the device was being waited for
};

// "done", "refused", "no-port", "no-answer", "mismatch", "cancelled",
// "failed", "no-data", "port-lost".
constexpr std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done: return "done";
    case Outcome::Refused: return "refused";
    case Outcome::NoPort: return "no-port";
    case Outcome::NoAnswer: return "no-answer";
    case Outcome::Mismatch: return "mismatch";
    case Outcome::Cancelled: return "cancelled";
    case Outcome::Failed: return "failed";
    case Outcome::NoData: return "no-data";
    case Outcome::PortLost: return "port-lost";
  }
  return "failed";
}

struct OperationResult {
  Outcome outcome = Outcome::Failed;
  std::string detail;  // failing item, cause; empty when none
  // The boxes that tell how the operation ended, in order (the window shows
  // each, the command line prints them): "Download failed!", "Com Port
  // Error!". A box the operation shows before it goes on is a notice
  // instead (Feedback::Notice).
  std::vector<std::string> boxes;
  bool ok() const { return outcome == Outcome::Done; }
};

// A result of type R (OperationResult or one derived from it) that ended so.
template <class R = OperationResult>
R MakeResult(Outcome outcome, std::string detail = {}) {
  R result;
  result.outcome = outcome;
  result.detail = std::move(detail);
  return result;
}

// The same, ended with a box that says so.
template <class R = OperationResult>
R Boxed(Outcome outcome, std::string box, std::string detail = {}) {
  R result = MakeResult<R>(outcome, std::move(detail));
  result.boxes.push_back(std::move(box));
  return result;
}

}  // namespace kelvo
