// Feedback kept in memory for tests: every memo line, dump byte, notice and
// question in the order the operation told them. Questions are answered
// from `answers`, then with `defaultAnswer`.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "feedback/feedback.h"
#include "feedback/operation_result.h"

namespace kelvo {

class RecordedFeedback : public Feedback {
 public:
  void MemoLine(std::string_view line) override { memo.emplace_back(line); }
  void PortMemoLine(std::string_view line) override { portMemo.emplace_back(line); }
  void ReceiveDump(std::string_view text) override { memoBin.append(text); }
  void BarMoved(const ProgressBar&) override {}
  void SetPhaseText(std::string_view text) override { phases.emplace_back(text); }
  void Notice(std::string_view text, std::string_view = {}) override {
    notices.emplace_back(text);
    boxes.emplace_back(text);
  }
  bool Ask(std::string_view text, std::string_view = {}) override {
    questions.emplace_back(text);
    if (answers.empty()) return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // What a front end does with a result: its boxes shown after the notices
  // the operation showed while it ran. Returns the result.
  template <class R>
  const R& Present(const R& result) {
    for (const std::string& box : result.boxes) boxes.push_back(box);
    return result;
  }

  std::deque<bool> answers;
  bool defaultAnswer = false;

  std::vector<std::string> memo;       // the message memo's lines
  std::vector<std::string> portMemo;   // the port memo's lines
  std::string memoBin;                 // the receive dump
  std::vector<std::string> phases;     // every phase text, "" when one ended
  std::vector<std::string> notices;    // the boxes shown while an operation ran
  std::vector<std::string> questions;  // every question asked
  // Every box a person saw: the notices, and the boxes of the results given
  // to Present.
  std::vector<std::string> boxes;
};

}  // namespace kelvo
