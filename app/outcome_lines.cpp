// What the window says an operation did: every file it wrote, by its full
// path, as a line of the message memo; and a status line with what the last
// operation did, so that the status bar never shows a step an earlier
// operation left there.
#include <filesystem>

#include "app/main_window.h"

namespace kelvo::app {

std::string FullPath(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(file, ec);
  return ec ? file : full.lexically_normal().string();
}

namespace {

const char* OutcomeWords(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done: return "done";
    case Outcome::Refused: return "not started";
    case Outcome::NoPort: return "no port open";
    case Outcome::NoAnswer: return "the device did not answer";
    case Outcome::Mismatch: return "the device did not confirm it";
    case Outcome::Cancelled: return "cancelled";
    case Outcome::Failed: return "failed";
    case Outcome::NoData: return "nothing to do";
    case Outcome::PortLost: return "the port was lost";
  }
  return "failed";
}

}  // namespace

std::vector<std::string> TForm1::ShowWritten(const std::vector<std::string>& files, const std::string& note) {
  std::vector<std::string> full;
  for (const std::string& file : files) {
    full.push_back(FullPath(file));
    feedback_->MemoLine("Wrote " + full.back() + note);
  }
  return full;
}

std::string OutcomeText(const OperationResult& result, const std::vector<std::string>& written) {
  std::string text;
  if (result.ok() && !written.empty()) {
    text = "wrote ";
    for (size_t i = 0; i < written.size(); ++i) text += (i == 0 ? "" : ", ") + written[i];
  } else {
    text = OutcomeWords(result.outcome);
    if (!result.ok() && !result.detail.empty()) text += " (" + result.detail + ")";
  }
  return text;
}

void TForm1::ShowOutcome(const std::string& operation, const OperationResult& result,
                         const std::vector<std::string>& written) {
  ShowStatus(operation + ": " + OutcomeText(result, written));
}

void TForm1::ShowEndLine(const std::string& operation, const std::string& text) {
  feedback_->MemoLine(operation + ": " + text);
  ShowStatus(operation + ": " + text);
}

void TForm1::ShowStatus(const std::string& text) {
  // Also in the panel view, where the bar lies beneath the panel: the
  // service view shows it as soon as it is switched on.
  feedback_->ShowStatus(text);
}

}  // namespace kelvo::app
